#pragma once
// One run of the program after its command line was read.

#include <filesystem>
#include <optional>
#include <string>

#include "app/commandline.h"

namespace velmora {

// Finds the data folder (the shipped database, the help document): "data" beside the
// program in the build tree, else share/velmora of the installation the program is in.
std::optional<std::filesystem::path> findDataFolder(const std::filesystem::path& programFile);

// Makes the prefix ready: creates it on first run and gives its program folder a copy of
// the installed database when it has none. Returns an error text on failure.
std::optional<std::string> preparePrefix(const std::filesystem::path& root,
                                         const std::optional<std::filesystem::path>& dataFolder);

int runSession(CommandLine& commandLine, int argc, char** argv);

}  // namespace velmora
