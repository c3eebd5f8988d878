// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/trustedkeys.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "platform/atomicfile.h"
#include "platform/installation.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Why a key file or folder cannot be trusted, or empty.
std::string untrustedBecause(const fs::path& path, bool rootOwned) {
    // stat follows links, so a link is judged by what it points to. The first check that holds
    // gives the reason: for example a root-owned key of mode 0664 whose group is not root's gives
    // the group sentence, while the same key with group root passes.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "it cannot be examined";
    if (st.st_mode & S_IWOTH) return "others may write it";
    if (rootOwned && st.st_uid != 0) return "it is not owned by root";
    if (rootOwned && (st.st_mode & S_IWGRP) && st.st_gid != 0) {
        return "a group other than root's may write it";
    }
    return {};
}

}  // namespace

std::vector<TrustedKeyFolder> trustedKeyFolders() {
    // A set, non-empty VELMORA_TRUSTED_KEYS is then the only folder, and it is checked only for
    // writing by others; an empty value counts as unset.
    if (const char* folder = std::getenv("VELMORA_TRUSTED_KEYS"); folder && *folder) {
        return {{folder, false}};
    }
    std::vector<TrustedKeyFolder> folders;
    if (const auto data = platform::packageDataFolder())
        folders.push_back({*data / "trusted-keys", false});
    folders.push_back({kSystemTrustedKeys, true});
    return folders;
}

std::vector<MinisignPublicKey> loadTrustedKeys(const std::vector<TrustedKeyFolder>& folders,
                                               const std::function<void(const std::string&)>& log) {
    std::vector<MinisignPublicKey> keys;
    for (const TrustedKeyFolder& place : folders) {
        std::error_code ec;
        // A missing folder, or a name that is not a folder, is skipped without a log line.
        if (!fs::is_directory(place.folder, ec)) continue;
        if (const std::string why = untrustedBecause(place.folder, place.rootOwned); !why.empty()) {
            log("The trusted key folder " + place.folder.string() + " is ignored: " + why + ".");
            continue;
        }
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(place.folder, ec)) {
            if (entry.path().extension() == ".pub") files.push_back(entry.path());
        }
        // Sorted so that keys are read, and logged, in the same name order on every run.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            if (const std::string why = untrustedBecause(file, place.rootOwned); !why.empty()) {
                log("The trusted key " + file.string() + " is ignored: " + why + ".");
                continue;
            }
            const auto text = platform::readWholeFile(file);
            // When the file cannot be read this stays the reason; otherwise parsePublicKey is
            // handed the same string to fill.
            std::string error = "it cannot be read";
            const auto key = text ? parsePublicKey(*text, error) : std::nullopt;
            if (!key) {
                log("The trusted key " + file.string() + " is ignored: " + error + ".");
                continue;
            }
            keys.push_back(*key);
        }
    }
    return keys;
}

}  // namespace velmora
