// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/installation.h"

#include <cstdlib>

#include "platform/atomicfile.h"
#include "update/databasestamp.h"
#include "update/updater.h"

namespace velmora {

namespace fs = std::filesystem;

fs::path programFileFolder() {
    std::error_code ec;
    const fs::path file = fs::canonical("/proc/self/exe", ec);
    return ec ? fs::current_path(ec) : file.parent_path();
}

std::optional<fs::path> packageDataFolder() {
    const fs::path folder = programFileFolder();
    std::error_code ec;
    for (const fs::path& candidate : {folder / "data", folder / VELMORA_INSTALLED_DATA_DIR}) {
        if (fs::is_regular_file(candidate / kDatabaseFile, ec)) return candidate;
    }
    return std::nullopt;
}

std::vector<TrustedKeyFolder> trustedKeyFolders() {
    if (const char* folder = std::getenv("VELMORA_TRUSTED_KEYS"); folder && *folder) {
        return {{folder, false}};
    }
    std::vector<TrustedKeyFolder> folders;
    if (const auto data = packageDataFolder()) folders.push_back({*data / "trusted-keys", false});
    folders.push_back({kSystemTrustedKeys, true});
    return folders;
}

fs::path updaterProgram() {
    return programFileFolder() / "velmora-update";
}

std::optional<std::string> adoptPackageDatabase(const fs::path& programFolder,
                                                const fs::path& dataFolder) {
    const fs::path package = dataFolder / kDatabaseFile;
    const fs::path own = programFolder / kDatabaseFile;
    // The package database this prefix last saw: only a new one (a package upgrade) is a
    // reason to look again, so a database put here on purpose is not overwritten at every
    // start.
    const fs::path seen = programFolder / "velmora-update.package";
    std::error_code ec;
    if (!fs::exists(own, ec) || fs::equivalent(package, own, ec)) return std::nullopt;
    const auto sha = fileSha256(package);
    const auto recorded = platform::readWholeFile(seen);
    if (!sha || (recorded && *recorded == *sha)) return std::nullopt;
    std::string error;
    const auto offered = inspectDatabase(package, error);
    const auto installed = readDatabaseStamp(own, error);
    platform::writeFileAtomically(seen, *sha);
    // A damaged database is left for the person to see; one older than the package is
    // replaced. The first time, before any package was recorded, only a lower version
    // counts: its date may be one a person gave a database of their own.
    if (!offered || !installed) return std::nullopt;
    const bool older = recorded ? isNewer(*offered, *installed)
                                : compareVersions(offered->version, installed->version) > 0;
    if (!older) return std::nullopt;
    const auto bytes = platform::readWholeFile(package);
    if (!bytes || !platform::writeFileAtomically(own, *bytes)) {
        return "The installed package's database " + stampText(*offered) +
               " could not be copied into the program folder.";
    }
    return "The database of the installed package (" + stampText(*offered) + ", " +
           trojanCountText(offered->trojans) + ") replaced the older one of this prefix (" +
           stampText(*installed) + ").";
}

}  // namespace velmora
