// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A directory search opened relative to an open folder. Deep trees reach past PATH_MAX, where
// a search by full path cannot open them; opening each level from its parent can. DirSearch
// is this search relative to the working folder.

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/mountinfo.h"

namespace velmora::platform {

class DirSearchAt {
  public:
    // The folder `name` in the open folder `parentFd` (AT_FDCWD with an absolute path for a
    // walk's root). A symbolic link is opened only when `followLink`: below the root a
    // folder link is never entered, even if it was swapped in after the listing. Without
    // `details` a regular file the listing already names as one gets no size, time or
    // attributes beyond kAttrArchive: a scan needs only names, and skipping the stat per
    // file halves the cost of a walk.
    DirSearchAt(int parentFd, const std::string& name, bool followLink, bool details = true);
    ~DirSearchAt();
    DirSearchAt(const DirSearchAt&) = delete;
    DirSearchAt& operator=(const DirSearchAt&) = delete;

    bool opened() const { return opened_; }
    // The listed folder, for opening its subfolders; -1 once detached or not opened.
    int fd() const;
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }

    bool next(DirEntry& entry);

    // Reads the remaining entries into memory and closes the folder, giving its descriptor
    // back: a walk keeps only its deepest levels open.
    void detach();

  private:
    bool readEntry(DirEntry& entry);
    bool nextRaw(const char*& name, unsigned char& type);
    bool statEntry(const char* name, unsigned char type, struct stat& st);
    bool isPseudoMount(dev_t entryDevice);

    // What one getdents64 call may fill: as much as a DIR stream reads at a time.
    static constexpr size_t kListingBytes = 32768;
    UniqueFd fd_;
    std::unique_ptr<char[]> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool opened_ = false;
    bool details_ = true;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::deque<DirEntry> pending_;
    // Read on the first subfolder that lies on another device, which is rare.
    std::optional<std::vector<MountEntry>> mounts_;
};

}  // namespace velmora::platform
