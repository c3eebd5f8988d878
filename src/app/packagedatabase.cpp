// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/packagedatabase.h"

#include "platform/atomicfile.h"
#include "platform/files.h"
#include "platform/ownership.h"
#include "update/databasestamp.h"
#include "update/updater.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

using Adopted = platform::Result<std::optional<std::string>>;

Adopted adoptHere(const fs::path& programFolder, const fs::path& dataFolder) {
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

// The outcome as the child working as the prefix's owner tells it: a letter, then the text.
std::string outcomeText(const Adopted& adopted) {
    if (!adopted) return "F" + adopted.error();
    return adopted->has_value() ? "S" + **adopted : "N";
}

Adopted outcomeOf(const std::string& text) {
    if (text.starts_with("F")) return platform::fail(text.substr(1));
    if (text.starts_with("S")) return std::optional<std::string>(text.substr(1));
    if (text == "N") return std::optional<std::string>();
    return platform::fail(
        "The installed package's database could not be taken up: the work "
        "as the prefix's owner ended without an outcome.");
}

}  // namespace

Adopted adoptPackageDatabase(const fs::path& prefixRoot, const fs::path& programFolder,
                             const fs::path& dataFolder) {
    // Root starting on a user's prefix takes the database up as that user: the program
    // folder and the names in it are the user's to point anywhere.
    if (const auto owner = platform::otherOwner(prefixRoot)) {
        const auto ended = platform::runAsUser(*owner, [&](int told) {
            const std::string text = outcomeText(adoptHere(programFolder, dataFolder));
            return platform::writeAll(told, text.data(), text.size()) ? 0 : 1;
        });
        if (!ended) {
            return platform::fail(
                "The installed package's database could not be taken up: " + ended.error() + ".");
        }
        return outcomeOf(ended->told);
    }
    return adoptHere(programFolder, dataFolder);
}

}  // namespace velmora
