#pragma once
// Whether a Wine server runs for a prefix. While one runs it owns the registry files and would
// overwrite anything written to them.

#include <filesystem>

namespace velmora::platform {

// The server of a prefix keeps /tmp/.wine-<uid>/server-<dev>-<inode>/ (the prefix folder's
// device and inode in lower-case hex) with its `socket` and a `lock` file it holds locked.
std::filesystem::path wineServerDirectory(const std::filesystem::path& prefixRoot);
bool wineServerRunning(const std::filesystem::path& prefixRoot);

}  // namespace velmora::platform
