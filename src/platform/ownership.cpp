// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ownership.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace velmora::platform {

void adoptFolderOwner(int fd, const std::filesystem::path& file) {
    if (::geteuid() != 0) return;
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) return;
    if (dir.st_uid == ::geteuid() && dir.st_gid == ::getegid()) return;
    // Best effort: the file works either way. (A cast to void does not quiet the fortified
    // headers' unused-result warning.)
    if (::fchown(fd, dir.st_uid, dir.st_gid) != 0) return;
}

void adoptParentOwner(const std::filesystem::path& path) {
    if (::geteuid() != 0) return;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    struct stat dir {
    }, st{};
    if (::stat(folder.c_str(), &dir) != 0 || ::lstat(path.c_str(), &st) != 0) return;
    if (st.st_uid == dir.st_uid && st.st_gid == dir.st_gid) return;
    if (::lchown(path.c_str(), dir.st_uid, dir.st_gid) != 0) return;  // best effort, as above
}

void giveTreeOwnerOf(const std::filesystem::path& tree, const std::filesystem::path& model) {
    if (::geteuid() != 0) return;
    struct stat owner {};
    if (::stat(model.c_str(), &owner) != 0) return;
    if (owner.st_uid == ::geteuid() && owner.st_gid == ::getegid()) return;
    if (::lchown(tree.c_str(), owner.st_uid, owner.st_gid) != 0) return;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(tree, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (::lchown(it->path().c_str(), owner.st_uid, owner.st_gid) != 0) return;
    }
}

bool createFolder(const std::filesystem::path& folder, std::error_code& ec) {
    if (!std::filesystem::create_directory(folder, ec)) return false;
    adoptParentOwner(folder);
    return true;
}

bool createFolders(const std::filesystem::path& folder, std::error_code& ec) {
    ec.clear();
    // The missing folders from the top down, so that each takes its parent's owner.
    std::vector<std::filesystem::path> missing;
    std::filesystem::path at = folder.lexically_normal();
    if (!at.has_filename()) at = at.parent_path();
    while (!at.empty() && !std::filesystem::exists(at, ec)) {
        missing.push_back(at);
        if (at == at.parent_path()) break;
        at = at.parent_path();
    }
    ec.clear();
    bool made = false;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        made = createFolder(*it, ec);
        if (ec) return false;
    }
    return made;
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
