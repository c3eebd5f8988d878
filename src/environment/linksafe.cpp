// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment/linksafe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "environment/paths.h"
#include "platform/files.h"

namespace velmora::platform {

namespace {

// lstat by Windows path; errno is ENOENT also when the path cannot be named.
bool lstatOf(const Prefix& prefix, std::string_view winPath, struct stat& st, bool& nameable) {
    auto host = hostPath(prefix, winPath);
    nameable = host.has_value();
    if (!host) {
        errno = ENOENT;
        return false;
    }
    return ::lstat(host->c_str(), &st) == 0;
}

}  // namespace

bool nameTaken(const Prefix& prefix, std::string_view winPath) {
    struct stat st {};
    bool nameable = false;
    return lstatOf(prefix, winPath, st, nameable);
}

bool nameFree(const Prefix& prefix, std::string_view winPath) {
    struct stat st {};
    bool nameable = false;
    if (lstatOf(prefix, winPath, st, nameable)) return false;
    return nameable && errno == ENOENT;
}

bool isFileEntry(const Prefix& prefix, std::string_view winPath) {
    auto host = hostPath(prefix, winPath);
    struct stat st {};
    if (!host || ::lstat(host->c_str(), &st) != 0) return false;
    if (S_ISREG(st.st_mode)) return true;
    if (!S_ISLNK(st.st_mode)) return false;
    struct stat target {};
    return ::stat(host->c_str(), &target) != 0 || !S_ISDIR(target.st_mode);
}

bool clearFileAttributes(const Prefix& prefix, std::string_view winPath) {
    auto host = hostPath(prefix, winPath);
    if (!host) return false;
    // O_PATH | O_NOFOLLOW pins the entry itself: what is checked is what gets changed.
    const UniqueFd fd(::open(host->c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return errno == ENOENT;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR)) return true;
    // Hidden and system have no counterpart here; read-only is the owner's write bit.
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    return ::chmod(self.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

}  // namespace velmora::platform
