// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folders one scan has walked, by device and inode. Drives and named folders overlap
// (Z: reaches the prefix's own drive_c, a folder may be named beside its parent): a folder
// met again under another name is not walked again, so each file is examined once, under the
// first name met. Folders only: remembering files would cost the walk on every file.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

class SeenFolders {
  public:
    // A new scan: nothing is seen yet.
    void clear();
    // True the first time the folder is met in this scan.
    bool firstVisit(dev_t device, ino_t inode);
    // A walk of the scan begins at the Windows folder `windowsRoot` ("C:", "C:\windows"),
    // whose host folder is `hostRoot`.
    void beginWalk(const std::string& windowsRoot, const std::string& hostRoot);
    // The Windows name under which the scan met the folder at `hostFolder` first: the first
    // earlier walk whose root holds it, as a walk never follows a link below its root. Empty
    // when none does: a folder reached twice within one walk, or under another host path than
    // its own (a bind mount).
    std::string firstName(const std::string& hostFolder, bool withinWalk) const;

  private:
    // The folders of one device: their inode numbers in an open-addressed table of 8-byte
    // slots, at most seven eighths full. A node-based set costs four times as much, which a
    // scan of a million files in fifty thousand folders would feel.
    struct Device {
        dev_t device = 0;
        std::vector<uint64_t> table;  // 0: an empty slot
        size_t used = 0;
        bool inodeZero = false;  // no file system hands it out, but nothing forbids it
        bool insert(uint64_t inode);
        void grow();
    };
    struct Root {
        std::string windows;  // without its closing backslash
        std::string host;     // the real host path, no link in it
    };

    std::vector<Device> devices_;
    std::vector<Root> roots_;
};

// A Windows folder as the log names it: a drive's root with its backslash ("C:\").
std::string folderDisplayName(const std::string& windowsFolder);

}  // namespace velmora
