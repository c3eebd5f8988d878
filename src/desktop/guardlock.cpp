// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/guardlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace velmora::desktop {

namespace fs = std::filesystem;

fs::path GuardLock::file(const fs::path& root) {
    return root / "velmora-guard.lock";
}

GuardLock::GuardLock(const fs::path& root) {
    const fs::path path = file(root);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    char text[64];
    const int size = std::snprintf(text, sizeof text, "%ld %lld\n", static_cast<long>(::getpid()),
                                   static_cast<long long>(std::time(nullptr)));
    // Readers see the whole line or none: it is written in one call after the truncation.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text, size, 0) != size) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

GuardLock::~GuardLock() {
    if (fd_ < 0) return;
    // The file stays: removing it could let a second guard lock a new file beside a first
    // one still holding the old.
    ::ftruncate(fd_, 0);
    ::close(fd_);
}

std::optional<GuardLock::Holder> GuardLock::holder(const fs::path& root) {
    const fs::path path = file(root);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::optional<Holder> result;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        char text[64] = {};
        const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
        long pid = 0;
        long long since = 0;
        Holder holder;
        if (got > 0 && std::sscanf(text, "%ld %lld", &pid, &since) == 2) {
            holder.pid = static_cast<pid_t>(pid);
            holder.since = static_cast<std::time_t>(since);
        }
        result = holder;
    }
    ::close(fd);
    return result;
}

}  // namespace velmora::desktop
