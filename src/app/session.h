#pragma once
// One run of the program after its command line was read.

#include <filesystem>
#include <optional>
#include <string>

#include "app/commandline.h"
#include "app/windowssession.h"
#include "environment/prefix.h"

namespace velmora {

// Finds the data folder (the shipped database, the help document): "data" beside the
// program in the build tree, else share/velmora of the installation the program is in.
std::optional<std::filesystem::path> findDataFolder(const std::filesystem::path& programFile);

// Makes the prefix ready: creates it on first run and gives its program folder a copy of
// the installed database when it has none. Returns an error text on failure.
std::optional<std::string> preparePrefix(const std::filesystem::path& root,
                                         const std::optional<std::filesystem::path>& dataFolder);

// The prefix of a session: prepared, and the command line's paths turned into its Windows
// paths. nullopt after printing why not; `exitCode` then says how the run ends. With
// --windows, `windows` gets the installation's environment, which must outlive the session.
std::optional<platform::Prefix> prepareSession(CommandLine& commandLine, char** argv, int& exitCode,
                                               std::optional<WindowsEnvironment>& windows);

// The database password: VELMORA_DB_PASSWORD, else the program's default.
std::string databasePasswordSetting();

// A run without windows: quiet runs, the updater's start, and drive scans.
int runSession(CommandLine& commandLine, int argc, char** argv);

}  // namespace velmora
