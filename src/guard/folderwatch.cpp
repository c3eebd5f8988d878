// SPDX-License-Identifier: GPL-3.0-or-later
#include "guard/folderwatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Created folders are only followed; files count once written and closed, or moved in.
constexpr uint32_t kFolderMask =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

constexpr const char* kLimitReason =
    "the system's limit of watched folders is reached (fs.inotify.max_user_watches)";

}  // namespace

FolderWatch::FolderWatch(std::function<bool(const fs::path&)> skip) : skip_(std::move(skip)) {}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
}

bool FolderWatch::open(std::string& error) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) error = std::string("inotify: ") + std::strerror(errno);
    return fd_ >= 0;
}

platform::Status FolderWatch::addOne(const fs::path& folder, Changes& changes) {
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), kFolderMask);
    if (wd < 0) {
        const int error = errno;
        if (error == ENOSPC) {
            ++unwatched_;
            return platform::fail(kLimitReason);
        }
        if (error != ENOENT && error != ENOTDIR)
            changes.notes.push_back("Guard: cannot watch " + folder.string() + ": " +
                                    std::strerror(error));
        return platform::fail(std::strerror(error));
    }
    // The same folder reached again (moved, or named twice) keeps one watch and its new path.
    paths_[wd] = folder;
    return {};
}

platform::Status FolderWatch::add(const fs::path& root, bool recursive, Changes& changes) {
    if (skip_ && skip_(root)) return {};
    if (!recursive) return addOne(root, changes);
    roots_.push_back(root);
    const platform::Status watched = addOne(root, changes);
    if (watched) addTree(root, changes);
    return watched;
}

void FolderWatch::addTree(const fs::path& root, Changes& changes) {
    if (skip_ && skip_(root)) return;
    (void)addOne(root, changes);
    std::error_code ec;
    auto it =
        fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_symlink(ec) || !it->is_directory(ec)) continue;
        if (skip_ && skip_(it->path())) {
            it.disable_recursion_pending();
            continue;
        }
        (void)addOne(it->path(), changes);
    }
}

void FolderWatch::noteUnwatched(Changes& changes) {
    if (unwatched_ == 0) return;
    changes.notes.push_back(
        "Guard: " + std::to_string(unwatched_) + (unwatched_ == 1 ? " folder is" : " folders are") +
        " not watched: " + kLimitReason + "; files arriving in them are not checked.");
    unwatched_ = 0;
}

void FolderWatch::read(Changes& changes) {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (char* p = buffer; p < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                changes.notes.push_back(
                    "Guard: too many changes at once, some were lost; the watched folders are "
                    "checked again.");
                for (const fs::path& root : roots_) {
                    changes.folders.push_back(root);
                    // Folders made while events were lost are watched from now on.
                    addTree(root, changes);
                }
                continue;
            }
            const auto found = paths_.find(event->wd);
            if (found == paths_.end()) continue;
            const fs::path folder = found->second;
            if (event->mask & IN_UNMOUNT) {
                unmounted_.insert(event->wd);
                continue;
            }
            if (event->mask & IN_IGNORED) {
                paths_.erase(found);
                const bool taken = unmounted_.erase(event->wd) > 0;
                std::error_code ec;
                // Gone with its folder is no gap; a watch the system took away from a folder
                // still there (its file system unmounted from under it) is.
                if (taken && fs::is_directory(folder, ec)) {
                    changes.notes.push_back("Guard: the watch on " + folder.string() +
                                            " was lost; it is watched and checked again.");
                    addTree(folder, changes);
                    changes.folders.push_back(folder);
                }
                continue;
            }
            if (event->len == 0) continue;
            const fs::path path = folder / event->name;
            if (event->mask & IN_ISDIR) {
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                    if (skip_ && skip_(path)) continue;
                    addTree(path, changes);
                    // Files written before the watch was in place are checked now.
                    changes.folders.push_back(path);
                }
                continue;
            }
            if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) changes.files.push_back(path);
        }
    }
    noteUnwatched(changes);
}

}  // namespace velmora
