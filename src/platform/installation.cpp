// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/installation.h"

namespace velmora::platform {

namespace fs = std::filesystem;

fs::path programFileFolder() {
    std::error_code ec;
    // canonical resolves the /proc/self/exe link to the program's real path, so a program started
    // through a symbolic link still finds the folder it really lives in.
    const fs::path file = fs::canonical("/proc/self/exe", ec);
    // When that fails, the working directory is used instead; if that fails too, current_path with
    // an error code yields an empty path.
    return ec ? fs::current_path(ec) : file.parent_path();
}

std::optional<fs::path> packageDataFolder() {
    const fs::path folder = programFileFolder();
    std::error_code ec;
    // The build tree's data folder is tried first, and a folder counts only when it holds the
    // database file.
    for (const fs::path& candidate : {folder / "data", folder / VELMORA_INSTALLED_DATA_DIR}) {
        if (fs::is_regular_file(candidate / kDatabaseFile, ec)) return candidate;
    }
    return std::nullopt;
}

fs::path updaterProgram() {
    return programFileFolder() / "velmora-update";
}

}  // namespace velmora::platform
