// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The host's Wine installation: the folders Wine loads its own programs and libraries from.
// The prefix reaches them through drive z:, and a Wine process runs its built-in programs
// from there, but they belong to the host's packages: a clean never removes or renames them.

#include <filesystem>
#include <string_view>
#include <vector>

#include "environment/prefix.h"

namespace velmora::platform {

// The folders named `wine` in the library folders (lib, lib32, lib64, libx32 and their
// multiarch subfolders such as lib/x86_64-linux-gnu) and share/wine of /usr, /usr/local,
// each folder of /opt, and the folder above the `bin` of every Wine program found on PATH;
// and the folders of WINEDLLPATH. Only those that exist, canonical, each once.
std::vector<std::filesystem::path> wineInstallationFolders();

// Whether the host path lies inside one of the folders. The path's folder is compared
// canonically (so /lib/... reaches /usr/lib/... on a merged /usr); a link itself is judged by
// where it lies, not by its target, as removing it never touches the target.
bool inWineInstallation(const std::filesystem::path& host,
                        const std::vector<std::filesystem::path>& folders);
bool isWineInstallationFile(const Prefix& prefix, std::string_view winPath);

}  // namespace velmora::platform
