// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lock that keeps one guard per prefix: "<prefix>/velmora-guard.lock", held exclusively
// by the running guard, with its process id and start time written inside so that others can
// say since when it runs, and stop it.

#include <sys/types.h>
#include <ctime>
#include <filesystem>
#include <optional>

#include "platform/prefixlock.h"

namespace velmora::desktop {

class GuardLock {
  public:
    // Takes the lock of the prefix at `root`; held() is false when another guard has it or
    // the file cannot be made.
    explicit GuardLock(const std::filesystem::path& root);
    ~GuardLock();
    GuardLock(const GuardLock&) = delete;
    GuardLock& operator=(const GuardLock&) = delete;
    bool held() const { return lock_.has_value(); }
    // When the guard that held the lock before did not end in order (it was killed: its line
    // is still in the file), the time it started; none after an orderly end.
    std::optional<std::time_t> previousUnfinished() const { return previousUnfinished_; }

    struct Holder {
        pid_t pid = 0;
        std::time_t since = 0;
    };
    // The guard that holds the lock of the prefix at `root`, if one does.
    static std::optional<Holder> holder(const std::filesystem::path& root);
    static std::filesystem::path file(const std::filesystem::path& root);

  private:
    std::optional<platform::PrefixLock> lock_;
    std::optional<std::time_t> previousUnfinished_;
};

}  // namespace velmora::desktop
