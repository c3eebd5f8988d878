// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mount table of this process (/proc/self/mountinfo), read when asked: mounts come and go,
// so nothing is kept between calls.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

struct MountEntry {
    dev_t device = 0;        // st_dev of files on the mount (major:minor field)
    std::string mountPoint;  // unescaped, absolute
    std::string fsType;
    std::string source;  // unescaped
};

// The mounts in the order the kernel lists them (a later mount covers an earlier one on the
// same point). Empty when the table cannot be read.
std::vector<MountEntry> readMountTable();

// Parses one line of mountinfo; nullopt for a line that does not have the expected fields.
std::optional<MountEntry> parseMountLine(std::string_view line);

// The mount that holds `path` (absolute, symbolic links resolved): the one with the longest
// mount point that is a prefix of it by whole components, the latest of equals.
const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, std::string_view path);

// Kernel pseudo file systems (proc, sysfs, devtmpfs, ...) that a walk never enters.
bool isPseudoFileSystem(std::string_view fsType);

}  // namespace velmora::platform
