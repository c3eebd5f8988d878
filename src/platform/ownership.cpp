#include "platform/ownership.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace velmora::platform {

void adoptFolderOwner(int fd, const std::filesystem::path& file) {
    if (::geteuid() != 0) return;
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) return;
    if (dir.st_uid == ::geteuid() && dir.st_gid == ::getegid()) return;
    (void)::fchown(fd, dir.st_uid, dir.st_gid);  // best effort: the file works either way
}

std::optional<std::filesystem::path> updatableTarget(const std::filesystem::path& file,
                                                     const std::filesystem::path& prefixRoot) {
    struct stat link {};
    if (::lstat(file.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return file;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(file, ec);
    if (ec) return std::nullopt;
    const std::filesystem::path root = std::filesystem::canonical(prefixRoot, ec);
    if (ec) return std::nullopt;
    // Inside the prefix: the target's path begins with the root's components.
    auto [rootEnd, targetAt] =
        std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    if (rootEnd != root.end() || targetAt == target.end()) return std::nullopt;
    struct stat t {
    }, r{};
    if (::lstat(target.c_str(), &t) != 0 || !S_ISREG(t.st_mode)) return std::nullopt;
    if (::stat(root.c_str(), &r) != 0 || t.st_uid != r.st_uid) return std::nullopt;
    return target;
}

}  // namespace velmora::platform
