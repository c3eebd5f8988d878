// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/guardlock.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace velmora::desktop {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = "velmora-guard.lock";

}  // namespace

fs::path GuardLock::file(const fs::path& root) {
    return root / kLockName;
}

GuardLock::GuardLock(const fs::path& root) {
    auto lock =
        platform::PrefixLock::open(root, kLockName, platform::PrefixLock::Access::ReadWrite);
    if (!lock || !lock->tryLock(platform::PrefixLock::Kind::Exclusive)) return;
    // An orderly end empties the file; a guard killed leaves its line behind.
    char previous[64] = {};
    long pid = 0;
    long long since = 0;
    if (::pread(lock->fd(), previous, sizeof previous - 1, 0) > 0 &&
        std::sscanf(previous, "%ld %lld", &pid, &since) == 2 && pid > 0)
        previousUnfinished_ = static_cast<std::time_t>(since);
    char text[64];
    const int size = std::snprintf(text, sizeof text, "%ld %lld\n", static_cast<long>(::getpid()),
                                   static_cast<long long>(std::time(nullptr)));
    // Readers see the whole line or none: it is written in one call after the truncation.
    if (::ftruncate(lock->fd(), 0) != 0 || ::pwrite(lock->fd(), text, size, 0) != size) return;
    lock_ = std::move(*lock);
}

GuardLock::~GuardLock() {
    if (!lock_) return;
    // The file stays: removing it could let a second guard lock a new file beside a first
    // one still holding the old.
    (void)!::ftruncate(lock_->fd(), 0);
}

std::optional<GuardLock::Holder> GuardLock::holder(const fs::path& root) {
    const auto held = platform::PrefixLock::openHeld(root, kLockName);
    if (!held) return std::nullopt;
    char text[64] = {};
    const ssize_t got = ::pread(held->fd(), text, sizeof text - 1, 0);
    long pid = 0;
    long long since = 0;
    Holder holder;
    if (got > 0 && std::sscanf(text, "%ld %lld", &pid, &since) == 2) {
        holder.pid = static_cast<pid_t>(pid);
        holder.since = static_cast<std::time_t>(since);
    }
    return holder;
}

}  // namespace velmora::desktop
