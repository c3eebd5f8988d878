// SPDX-License-Identifier: GPL-3.0-or-later
#include "guard/folderwatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Created folders are only followed; files count once written and closed, or moved in.
constexpr uint32_t kFolderMask =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// The same reason serves addOne's refusal and noteUnwatched's summary line, so a folder refused
// for the limit is described the same way in both.
constexpr const char* kLimitReason =
    "the system's limit of watched folders is reached (fs.inotify.max_user_watches)";

// A folder itself, not a link to one: inotify watches no folder through a link.
bool isFolder(const fs::path& path) {
    // The error code keeps symlink_status from throwing; a path that cannot be looked at gives a
    // status that is no directory, so the answer is false.
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

// Whether `path` is `folder` or lies below it.
bool within(const fs::path& path, const fs::path& folder) {
    // Lexical only, no links resolved: path /a/b/c under folder /a/b gives "c", true; /a/x gives
    // "../x", false; /a/b itself gives ".", which is neither empty nor "..", so true.
    const fs::path rel = path.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

// `skip` may be empty; every use below tests skip_ before calling it.
FolderWatch::FolderWatch(std::function<bool(const fs::path&)> skip) : skip_(std::move(skip)) {}

FolderWatch::~FolderWatch() {
    // fd_ stays -1 when open() was never called or failed, so there is nothing to close.
    if (fd_ >= 0) ::close(fd_);
}

bool FolderWatch::open(std::string& error) {
    // Non-blocking lets read() drain the queue until it is empty and then return; close-on-exec
    // keeps the descriptor out of spawned processes.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) error = std::string("inotify: ") + std::strerror(errno);
    return fd_ >= 0;
}

platform::Status FolderWatch::addOne(const fs::path& folder, Changes& changes) {
    // IN_ONLYDIR makes the kernel refuse a path that is no folder with ENOTDIR, and IN_DONT_FOLLOW
    // refuses a link as the last part of the path.
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), kFolderMask);
    if (wd < 0) {
        const int error = errno;
        // ENOSPC is the watch limit: it is counted rather than noted folder by folder, so a tree
        // of thousands of refused folders gives one line from noteUnwatched.
        if (error == ENOSPC) {
            ++unwatched_;
            return platform::fail(kLimitReason);
        }
        // A folder gone (ENOENT) or replaced by a file (ENOTDIR) between being listed and being
        // watched is usual in a changing tree, so it fails without a note.
        if (error != ENOENT && error != ENOTDIR)
            changes.notes.push_back("Guard: cannot watch " + folder.string() + ": " +
                                    std::strerror(error));
        // add() hands this reason to its caller; addTree drops it.
        return platform::fail(std::strerror(error));
    }
    // The same folder reached again (moved, or named twice) keeps one watch and its new path.
    paths_[wd] = folder;
    return {};
}

platform::Status FolderWatch::add(const fs::path& root, bool recursive, Changes& changes) {
    // A skipped root is never recorded in roots_, so it is not waited for either.
    if (skip_ && skip_(root)) return {};
    roots_.push_back({root, recursive});
    if (!isFolder(root)) {
        changes.notes.push_back("Guard: the watched folder " + root.string() +
                                " is not there; it is watched when it is made.");
        // A root that is not there is waited for in the nearest folder above it that is.
        rewatch(roots_.back(), changes);
        return {};
    }
    // A non-recursive root takes one watch; a recursive one walks its tree only when the root
    // itself took a watch, and add() reports the root's own result.
    if (!recursive) return addOne(root, changes);
    const platform::Status watched = addOne(root, changes);
    // addTree watches the root once more; inotify answers with the same descriptor, so paths_
    // keeps one entry for it.
    if (watched) addTree(root, changes);
    return watched;
}

void FolderWatch::addTree(const fs::path& root, Changes& changes) {
    if (skip_ && skip_(root)) return;
    (void)addOne(root, changes);
    std::error_code ec;
    // Unreadable folders are passed over instead of ending the walk; any other error left in `ec`
    // ends the loop.
    auto it =
        fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Links are neither watched nor entered, and plain files are passed over.
        if (it->is_symlink(ec) || !it->is_directory(ec)) continue;
        if (skip_ && skip_(it->path())) {
            // The iterator does not go into a skipped folder, so nothing below the guard's own
            // work folders is watched.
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
    // Reset once said, so the same folders are not told again; a folder refused later is counted
    // anew.
    unwatched_ = 0;
}

FolderWatch::Root* FolderWatch::rootAt(const fs::path& folder) {
    const auto found = std::find_if(roots_.begin(), roots_.end(),
                                    [&](const Root& root) { return root.path == folder; });
    // The first root whose path compares equal; the pointer stays valid only while roots_ does not
    // grow.
    return found == roots_.end() ? nullptr : &*found;
}

void FolderWatch::rewatch(Root& root, Changes& changes) {
    // Cleared first: from here the root is either watched or waits anew, on a watch set below.
    root.waitingOn = -1;
    if (isFolder(root.path)) {
        if (addOne(root.path, changes)) {
            // A recursive root's whole tree is watched and handed back to be walked; a
            // non-recursive one has only its own plain files listed, since they arrived while it
            // was not watched.
            if (root.recursive) {
                addTree(root.path, changes);
                changes.folders.push_back(root.path);
            } else {
                std::error_code ec;
                for (fs::directory_iterator it(root.path, ec), end; !ec && it != end;
                     it.increment(ec)) {
                    if (!it->is_symlink(ec) && it->is_regular_file(ec))
                        changes.files.push_back(it->path());
                }
            }
            changes.notes.push_back("Guard: the watched folder " + root.path.string() +
                                    " is back; it is watched and checked again.");
            return;
        }
        // Refused for another reason than being gone again: said, or counted for the limit.
        if (isFolder(root.path)) return;
    }
    // Climbs until a folder is there: for root /home/u/Downloads/x with only /home/u there, it
    // goes /home/u/Downloads/x, /home/u/Downloads, /home/u; has_relative_path stops the climb at
    // "/".
    fs::path above = root.path.parent_path();
    while (!isFolder(above) && above.has_relative_path()) above = above.parent_path();
    // The folder above gets the same mask, so its IN_CREATE or IN_MOVED_TO with IN_ISDIR tells
    // when the next folder down appears.
    const int wd = ::inotify_add_watch(fd_, above.c_str(), kFolderMask);
    if (wd < 0) {
        changes.notes.push_back("Guard: cannot wait for the watched folder " + root.path.string() +
                                " in " + above.string() + ": " + std::strerror(errno));
        return;
    }
    // When the folder above is itself watched, read() already knows its descriptor through paths_;
    // only a watch made just for waiting goes into waits_.
    if (!paths_.contains(wd)) waits_[wd] = above;
    // Several roots can wait on one descriptor; dropIfUnused looks at all of them before removing
    // it.
    root.waitingOn = wd;
    // The next folder down may have been made before the watch was in place.
    if (isFolder(above / *root.path.lexically_relative(above).begin())) {
        root.waitingOn = -1;
        rewatch(root, changes);
        dropIfUnused(wd);
    }
}

void FolderWatch::wakeWaiting(int wd, const fs::path& made, Changes& changes) {
    for (Root& root : roots_) {
        // An empty `made` wakes every root waiting on `wd`; otherwise only roots below the folder
        // made: made /a/b wakes /a/b/c but not /a/d.
        if (root.waitingOn != wd || (!made.empty() && !within(root.path, made))) continue;
        root.waitingOn = -1;
        rewatch(root, changes);
    }
    dropIfUnused(wd);
}

void FolderWatch::dropIfUnused(int wd) {
    // A watch of a watched folder stays, and so does one some root still waits on.
    if (paths_.contains(wd) || std::any_of(roots_.begin(), roots_.end(),
                                           [&](const Root& root) { return root.waitingOn == wd; }))
        return;
    // Only a waiting-only watch is removed; the IN_IGNORED that removal brings later finds the
    // descriptor in neither map and read() passes over it.
    if (waits_.erase(wd) > 0) ::inotify_rm_watch(fd_, wd);
}

void FolderWatch::read(Changes& changes) {
    // Aligned so each event's fields can be read in place; one read takes as many whole events as
    // fit.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        // An interrupted read is tried again; EAGAIN from the non-blocking descriptor, or zero,
        // ends the drain.
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (char* p = buffer; p < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            // Moved on before the event is handled so every `continue` below reaches the next
            // event; `len` counts the name with its padding.
            p += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                changes.notes.push_back(
                    "Guard: too many changes at once, some were lost; the watched folders are "
                    "checked again.");
                for (Root& root : roots_) {
                    if (root.waitingOn >= 0) {
                        // Its making may be among what was lost.
                        const int wd = root.waitingOn;
                        // The old descriptor is kept before rewatch clears waitingOn, so the watch
                        // waited in can be dropped afterwards.
                        rewatch(root, changes);
                        dropIfUnused(wd);
                    } else if (root.recursive) {
                        changes.folders.push_back(root.path);
                        // Folders made while events were lost are watched from now on.
                        addTree(root.path, changes);
                    }
                }
                continue;
            }
            const auto found = paths_.find(event->wd);
            const auto waited = waits_.find(event->wd);
            // Late events of a removed watch belong to neither map and are passed over.
            if (found == paths_.end() && waited == waits_.end()) continue;
            const bool watched = found != paths_.end();
            // When both maps know the descriptor, the watched folder's path is used.
            const fs::path folder = watched ? found->second : waited->second;
            if (event->mask & IN_UNMOUNT) {
                // IN_UNMOUNT arrives before the IN_IGNORED of the same watch; it is remembered so
                // IN_IGNORED can tell an unmounted file system from a deleted folder.
                if (watched) unmounted_.insert(event->wd);
                continue;
            }
            if (event->mask & IN_IGNORED) {
                if (watched) {
                    // The kernel has dropped this descriptor and may hand it out again for another
                    // folder, so it goes before any new watch is made.
                    paths_.erase(found);
                    const bool taken = unmounted_.erase(event->wd) > 0;
                    // Gone with its folder is no gap, but for a watched folder itself, which
                    // is waited for; a watch the system took away from a folder still there
                    // (its file system unmounted from under it) is.
                    if (taken && isFolder(folder)) {
                        changes.notes.push_back("Guard: the watch on " + folder.string() +
                                                " was lost; it is watched and checked again.");
                        // The tree is watched again and walked whole, since anything that arrived
                        // while it was unwatched was not seen.
                        addTree(folder, changes);
                        changes.folders.push_back(folder);
                    } else if (Root* root = rootAt(folder); root && root->waitingOn < 0) {
                        changes.notes.push_back("Guard: the watched folder " + folder.string() +
                                                " is gone; it is watched again when it is made "
                                                "again.");
                        rewatch(*root, changes);
                    }
                }
                // A waiting watch whose folder went is forgotten too.
                waits_.erase(event->wd);
                // Those waiting in it wait further up.
                wakeWaiting(event->wd, fs::path(), changes);
                continue;
            }
            // An event without a name is about the watched folder itself, not an entry in it.
            if (event->len == 0) continue;
            const fs::path path = folder / event->name;
            const bool madeFolder =
                (event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO));
            // Done before the `watched` test, because a watch that is only waited in must wake its
            // roots too.
            if (madeFolder) wakeWaiting(event->wd, path, changes);
            if (!watched) continue;
            // Other folder events, and folders the guard skips, add nothing to check.
            if (event->mask & IN_ISDIR) {
                if (madeFolder) {
                    if (skip_ && skip_(path)) continue;
                    addTree(path, changes);
                    // Files written before the watch was in place are checked now.
                    changes.folders.push_back(path);
                }
                continue;
            }
            // A file's IN_CREATE alone is not queued: a file counts once it is closed after
            // writing or moved in.
            if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) changes.files.push_back(path);
        }
    }
    // One line covers every folder the limit refused while trees were being added during this
    // read.
    noteUnwatched(changes);
}

}  // namespace velmora
