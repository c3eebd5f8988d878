// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment/leftovers.h"

#include <regex>
#include <string>

namespace velmora::platform {

namespace fs = std::filesystem;

namespace {

bool matches(const fs::path& entry, const std::regex& pattern) {
    return std::regex_match(entry.filename().string(), pattern);
}

}  // namespace

RunningLock::RunningLock(const Prefix& prefix) {
    // Needs no write access: a lock file left by another user's run serves as well.
    auto lock = PrefixLock::open(prefix.root(), "velmora.running.lock", PrefixLock::Access::Read);
    if (!lock) return;
    alone_ = lock->tryLock(PrefixLock::Kind::Exclusive);
    // From here on others see a run in progress; a shared lock lets them run beside it. A file
    // system without locks leaves the run as alone as it found itself.
    static_cast<void>(lock->wait(PrefixLock::Kind::Shared));
    lock_ = std::move(*lock);
}

std::vector<fs::path> removeLeftovers(const std::vector<fs::path>& folders,
                                      const fs::path& tempFolder) {
    static const std::regex kAtomicCopy(R"(\..+\.[0-9a-f]{12}\.tmp)");
    static const std::regex kWorkFile(R"((QDB|QIX)[0-9A-F]{4}\.TMP)");
    static const std::regex kExtractFolder(R"(vr\$?[0-9]{4})");
    std::vector<fs::path> removed;
    std::error_code ec;
    auto remove = [&](const fs::path& path, bool tree) {
        std::error_code failed;
        if (tree ? fs::remove_all(path, failed) != static_cast<std::uintmax_t>(-1)
                 : fs::remove(path, failed)) {
            if (!failed) removed.push_back(path);
        }
    };
    for (const fs::path& folder : folders) {
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            if (entry.is_regular_file(ec) && !entry.is_symlink(ec) &&
                matches(entry.path(), kAtomicCopy))
                remove(entry.path(), false);
        }
    }
    for (const auto& entry : fs::directory_iterator(tempFolder, ec)) {
        if (entry.is_symlink(ec)) continue;
        if (entry.is_regular_file(ec) && matches(entry.path(), kWorkFile)) {
            remove(entry.path(), false);
        } else if (entry.is_directory(ec) && matches(entry.path(), kExtractFolder)) {
            remove(entry.path(), true);
        }
    }
    return removed;
}

}  // namespace velmora::platform
