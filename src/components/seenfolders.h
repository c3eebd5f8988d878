// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folders one scan has walked, by device and inode. Drives and named folders overlap
// (Z: reaches the prefix's own drive_c, a folder may be named beside its parent): a folder
// met again under another name is not walked again, so each file is examined once, under the
// first name met. Folders only: remembering files would cost the walk on every file.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmora {

class SeenFolders {
  public:
    // A new scan: nothing is seen yet.
    void clear();
    // True the first time the folder is met in this scan.
    bool firstVisit(dev_t device, ino_t inode) { return seen_.insert(Key{device, inode}).second; }
    // A walk of the scan begins at the Windows folder `windowsRoot` ("C:", "C:\windows"),
    // whose host folder is `hostRoot`.
    void beginWalk(const std::string& windowsRoot, const std::string& hostRoot);
    // The Windows name under which the scan met the folder at `hostFolder` first: the first
    // earlier walk whose root holds it, as a walk never follows a link below its root. Empty
    // when none does: a folder reached twice within one walk, or under another host path than
    // its own (a bind mount).
    std::string firstName(const std::string& hostFolder, bool withinWalk) const;

  private:
    struct Key {
        dev_t device;
        ino_t inode;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const noexcept {
            return std::hash<unsigned long long>()(static_cast<unsigned long long>(key.inode) *
                                                       0x9E3779B97F4A7C15ull ^
                                                   static_cast<unsigned long long>(key.device));
        }
    };
    struct Root {
        std::string windows;  // without its closing backslash
        std::string host;     // the real host path, no link in it
    };

    std::unordered_set<Key, KeyHash> seen_;
    std::vector<Root> roots_;
};

// A Windows folder as the log names it: a drive's root with its backslash ("C:\").
std::string folderDisplayName(const std::string& windowsFolder);

}  // namespace velmora
