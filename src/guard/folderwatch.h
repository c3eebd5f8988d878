// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folders of the guard's user mode, watched with inotify: each folder and every folder
// below it, folders that appear later joining as they appear. It says which files were
// closed after writing or moved in, and which folders must be looked at again because
// their events were lost (a queue overflow, a watch the system took away). A watched folder
// that goes (or is not there yet) is waited for in the nearest folder above it that is
// there, and watched again when it is made.

#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/result.h"

namespace velmora {

class FolderWatch {
  public:
    struct Changes {
        std::vector<std::filesystem::path> files;    // to check, in the order they came
        std::vector<std::filesystem::path> folders;  // to walk and check whole
        std::vector<std::string> notes;              // for the session log
    };

    // `skip` tells the folders never watched (the guard's own work folders).
    explicit FolderWatch(std::function<bool(const std::filesystem::path&)> skip);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // False when inotify is not there (the reason in `error`).
    bool open(std::string& error);
    int fd() const { return fd_; }

    // Watches `root` (and, when `recursive`, every folder below it); fails, with why, when
    // `root` itself cannot be watched. Folders below it the system refuses are noted in
    // `changes`; those refused for the system's limit of watches are counted for
    // noteUnwatched instead, one line for them all.
    platform::Status add(const std::filesystem::path& root, bool recursive, Changes& changes);
    // Reads every event waiting, without blocking.
    void read(Changes& changes);
    // Says in one line how many folders the system's limit of watches has left unwatched
    // since the last time it was said.
    void noteUnwatched(Changes& changes);
    size_t watchCount() const { return paths_.size(); }

  private:
    // A folder added with add(), kept watched for as long as the guard runs.
    struct Root {
        std::filesystem::path path;
        bool recursive = true;
        int waitingOn = -1;  // the watch of the folder above it that it waits in, when gone
    };

    platform::Status addOne(const std::filesystem::path& folder, Changes& changes);
    void addTree(const std::filesystem::path& root, Changes& changes);
    // Watches the root again when it is there (its files are then checked), else waits for
    // it in the nearest folder above it that is there.
    void rewatch(Root& root, Changes& changes);
    // Takes up again the roots that wait in the folder of watch `wd` and whose way down
    // leads through the folder `made` (just made there), or all of them when `made` is empty.
    void wakeWaiting(int wd, const std::filesystem::path& made, Changes& changes);
    // Removes the watch `wd` when it serves nothing any more.
    void dropIfUnused(int wd);
    Root* rootAt(const std::filesystem::path& folder);

    int fd_ = -1;
    std::function<bool(const std::filesystem::path&)> skip_;
    std::unordered_map<int, std::filesystem::path> paths_;  // watch descriptor to folder
    std::unordered_map<int, std::filesystem::path> waits_;  // watches only waited in
    std::unordered_set<int> unmounted_;                     // watches whose file system went
    std::vector<Root> roots_;
    size_t unwatched_ = 0;  // folders refused for the limit, not said yet
};

}  // namespace velmora
