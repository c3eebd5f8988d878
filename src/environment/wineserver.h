// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a Wine server runs for a prefix. While one runs it owns the registry files and would
// overwrite anything written to them.

#include <filesystem>
#include <vector>

namespace velmora::platform {

// The folders where the server of a prefix may keep its `socket` and the `lock` file it holds
// locked: server-<dev>-<inode> (the prefix folder's device and inode in lower-case hex) below
// /tmp/.wine-<uid>/, and, when the prefix holds a file `wineserver` naming a private folder
// of the temporary folder (as Debian's Wine keeps it), below that folder in $TMPDIR and /tmp.
// The first is where a server of this prefix would be started.
std::vector<std::filesystem::path> wineServerDirectories(const std::filesystem::path& prefixRoot);
std::filesystem::path wineServerDirectory(const std::filesystem::path& prefixRoot);
bool wineServerRunning(const std::filesystem::path& prefixRoot);

}  // namespace velmora::platform
