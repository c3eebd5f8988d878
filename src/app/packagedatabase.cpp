// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/packagedatabase.h"

#include "platform/atomicfile.h"
#include "update/databasestamp.h"
#include "update/updater.h"

namespace velmora {

namespace fs = std::filesystem;

platform::Result<std::optional<std::string>> adoptPackageDatabase(const fs::path& programFolder,
                                                                  const fs::path& dataFolder) {
    const fs::path package = dataFolder / platform::kDatabaseFile;
    const fs::path own = programFolder / platform::kDatabaseFile;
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
        return platform::fail("The installed package's database " + stampText(*offered) +
                              " could not be copied into the program folder.");
    }
    return "The database of the installed package (" + stampText(*offered) + ", " +
           trojanCountText(offered->trojans) + ") replaced the older one of this prefix (" +
           stampText(*installed) + ").";
}

}  // namespace velmora
