// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/installation.h"

#include <cstdlib>

#include "update/updater.h"

namespace velmora {

namespace fs = std::filesystem;

fs::path programFileFolder() {
    std::error_code ec;
    // Resolves symbolic links to the real program file. When that fails, the current working
    // folder is returned instead.
    const fs::path file = fs::canonical("/proc/self/exe", ec);
    return ec ? fs::current_path(ec) : file.parent_path();
}

std::optional<fs::path> packageDataFolder() {
    const fs::path folder = programFileFolder();
    std::error_code ec;
    // The build tree's data folder is tried before the installed one, and a folder counts only
    // when it holds the database file.
    for (const fs::path& candidate : {folder / "data", folder / VELMORA_INSTALLED_DATA_DIR}) {
        if (fs::is_regular_file(candidate / kDatabaseFile, ec)) return candidate;
    }
    return std::nullopt;
}

std::vector<TrustedKeyFolder> trustedKeyFolders() {
    // A variable that is set but empty counts as unset.
    if (const char* folder = std::getenv("VELMORA_TRUSTED_KEYS"); folder && *folder) {
        return {{folder, false}};
    }
    std::vector<TrustedKeyFolder> folders;
    // Package keys come before the system folder, and the system folder is the only entry marked
    // true.
    if (const auto data = packageDataFolder()) folders.push_back({*data / "trusted-keys", false});
    folders.push_back({kSystemTrustedKeys, true});
    return folders;
}

fs::path updaterProgram() {
    return programFileFolder() / "velmora-update";
}

}  // namespace velmora
