// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An ordinary user for the cases where root works on someone else's files. The ids belong to
// no account on the machine: the tests make the user by giving files to it and by switching a
// child process to it, so nothing on the host is changed or depended upon.

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <system_error>

namespace velmora::test {

constexpr uid_t kOtherUser = 54321;
constexpr gid_t kOtherGroup = 54321;

inline bool runningAsRoot() {
    return ::geteuid() == 0;
}

// Gives `root` and everything under it (links themselves) to the other user.
inline void giveTreeToOtherUser(const std::filesystem::path& root) {
    // What cannot be given away shows in the test that needs it.
    if (::lchown(root.c_str(), kOtherUser, kOtherGroup) != 0) return;
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(root))) return;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (::lchown(it->path().c_str(), kOtherUser, kOtherGroup) != 0) return;
    }
}

// Runs `job` in a child switched to the other user; its return value is the child's exit
// status, or -1 when the child could not switch or did not end normally. Only root can.
inline int runAsOtherUser(const std::function<int()>& job) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherGroup, kOtherGroup, kOtherGroup) ||
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
            ::_exit(255);
        ::_exit(job());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

}  // namespace velmora::test
