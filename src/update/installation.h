// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the running installation keeps what the updater needs: the package's database and
// trusted keys, and the updater program itself.

#include <filesystem>
#include <optional>
#include <vector>

#include "update/trustedkeys.h"

namespace velmora {

// The folder of the running program file.
std::filesystem::path programFileFolder();
// "data" beside the program in the build tree, else share/velmora of the installation.
std::optional<std::filesystem::path> packageDataFolder();
// share/velmora/trusted-keys/ and /etc/velmora/trusted-keys/; VELMORA_TRUSTED_KEYS (one
// folder) replaces both, for private mirrors and tests.
std::vector<TrustedKeyFolder> trustedKeyFolders();
// velmora-update beside the running program.
std::filesystem::path updaterProgram();

}  // namespace velmora
