// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the running installation keeps what the updater needs: the package's database and
// trusted keys, and the updater program itself; and bringing a prefix up to the package's
// database after a package upgrade.

#include <filesystem>
#include <optional>
#include <string>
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

// When the package brought a database this prefix has not seen yet and it is newer than the
// prefix's (by the updater's rule; before any package was recorded, only by a higher
// version), copies it over the prefix's one and gives the session log's line; nullopt when
// nothing changed. A prefix database that does not load is left alone.
std::optional<std::string> adoptPackageDatabase(const std::filesystem::path& programFolder,
                                                const std::filesystem::path& dataFolder);

}  // namespace velmora
