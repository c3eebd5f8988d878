// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/drivelist.h"

#include <sys/stat.h>

#include "environment/drives.h"
#include "environment/paths.h"

namespace velmora {

TDriveList::TDriveList(platform::Prefix prefix) : prefix_(std::move(prefix)) {
    Refresh();
}

void TDriveList::Refresh() {
    // Reset before reading, so an empty list from the system leaves no roots and a count of 0.
    count_ = 0;
    roots_.clear();
    // "A:\", NUL, "C:\", NUL, NUL: every NUL but the final one ends a root.
    std::string list = platform::logicalDriveStrings(prefix_);
    if (list.empty()) return;
    // Drops only the final NUL, which ends the list; each remaining NUL ends one root and becomes
    // a comma. "A:\", NUL, "C:\", NUL, NUL gives "A:\,C:\," and a count of 2.
    roots_ = list.substr(0, list.size() - 1);
    for (char& c : roots_) {
        if (c == '\0') {
            c = ',';
            ++count_;
        }
    }
}

int TDriveList::DriveCount() {
    Refresh();
    return count_;
}

std::string TDriveList::DriveName(int index) {
    // DriveCount re-reads the drives, so the roots cut below are those of this moment.
    if (index < 0 || index >= DriveCount()) return "error";
    std::string rest = roots_;
    // Each pass drops one root and its comma: index 1 of "A:\,C:\," leaves "C:\,", then cut at the
    // comma to "C:\".
    for (int i = 0; i < index; ++i) rest.erase(0, rest.find(',') + 1);
    size_t comma = rest.find(',');
    if (comma != std::string::npos) rest.erase(comma);
    return rest;
}

uint8_t TDriveList::DriveType(int index) {
    std::string name = DriveName(index);
    // No caller asks past the list; such an index has no root directory.
    if (name == "error") return platform::kDriveNoRootDir;
    unsigned code = platform::driveType(prefix_, name);
    // A code above the ramdisk code reads as the no-root-dir code, so the result stays in the
    // header's range.
    return code <= platform::kDriveRamdisk ? static_cast<uint8_t>(code)
                                           : static_cast<uint8_t>(platform::kDriveNoRootDir);
}

bool TDriveList::ReachesHostRoot(int index) {
    const std::string name = DriveName(index);
    if (name == "error") return false;
    const auto host = platform::hostPath(prefix_, name);
    struct stat drive {};
    struct stat root {};
    // The same device and inode as "/" means the drive's host folder is the host root, however its
    // path is spelled; stat follows links, so a link to "/" counts too.
    return host && ::stat(host->c_str(), &drive) == 0 && ::stat("/", &root) == 0 &&
           drive.st_dev == root.st_dev && drive.st_ino == root.st_ino;
}

}  // namespace velmora
