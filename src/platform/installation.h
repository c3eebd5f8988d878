// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the running installation keeps the package's database and the updater program.

#include <filesystem>
#include <optional>

namespace velmora::platform {

// The trojan database's file name, in the package's data folder and in a prefix's program
// folder.
inline constexpr const char* kDatabaseFile = "velmora.vdb";

// The folder of the running program file.
std::filesystem::path programFileFolder();
// "data" beside the program in the build tree, else share/velmora of the installation.
std::optional<std::filesystem::path> packageDataFolder();
// velmora-update beside the running program.
std::filesystem::path updaterProgram();

}  // namespace velmora::platform
