// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment/reachable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "environment/paths.h"

namespace velmora::platform {

// Maps the drive path with hostPath, then opens its target as a folder. The errno of a failed open
// picks the reason: a looping link, a missing target and a non-folder each get their own text, and
// any other error gets its strerror text.
std::optional<std::string> unreachableFolder(const Prefix& prefix, const std::string& winPath) {
    const auto host = hostPath(prefix, winPath);
    if (!host) return "it has no target in the prefix";
    // O_DIRECTORY makes a file target fail with ENOTDIR instead of opening.
    const int fd = ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    switch (errno) {
        case ELOOP:
            return "its link loops";
        case ENOENT:
            return "its target does not exist";
        case ENOTDIR:
            return "its target is not a folder";
        default:
            return std::strerror(errno);
    }
}

}  // namespace velmora::platform
