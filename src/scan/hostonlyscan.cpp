// SPDX-License-Identifier: GPL-3.0-or-later
// Files that no Windows path can name: a host name holding a backslash, which is common on
// the Z: drive. They are fingerprinted by host path like any other file; a trojan among them
// is told by host path, since the cleaner works on Windows paths only.

#include <sys/stat.h>

#include "environment/paths.h"
#include "platform/files.h"
#include "scan/fingerprint.h"
#include "scan/scanengine.h"

namespace velmora {

namespace fs = std::filesystem;

void ScanEngine::scanHostOnly(const std::string& folder, const std::string& hostName) {
    const auto base = platform::hostPath(prefix(), folder);
    if (!base) return;
    const fs::path entry = *base / hostName;
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0) return;
    if (S_ISREG(st.st_mode)) return fingerprintHostFile(entry);
    if (!S_ISDIR(st.st_mode)) return;
    // Everything below such a folder has no Windows path either. Links are not followed and
    // other file systems' pseudo files are never opened (only regular files are).
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(entry, ec);
         !ec && it != fs::recursive_directory_iterator() && !cancelled_; it.increment(ec)) {
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) fingerprintHostFile(it->path());
    }
}

void ScanEngine::fingerprintHostFile(const fs::path& file) {
    ++counts_.scancount;
    const platform::UniqueFd fd = platform::openHostForRead(file);
    const auto fingerprint = fd.valid() ? fingerprintOfFd(fd.get()) : std::nullopt;
    if (!fingerprint) {
        observer_.problem({file.string(), "PROBLEM: Could not scan this file.",
                           "SOLUTION: Inspect the file manually or ask for help."});
        return;
    }
    lookup_.forEachMatch(*fingerprint, [&](int trojanIndex) {
        const std::string name = trojans_.trojan[trojanIndex].name;
        hostOnlyFound_.push_back(name + " in " + file.string());
        WriteLog("Found " + name + " in " + file.string() +
                 ", a file no Windows path can name: it was not cleaned; remove it by hand.");
    });
}

}  // namespace velmora
