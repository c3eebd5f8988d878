// SPDX-License-Identifier: GPL-3.0-or-later
// One guard per prefix: the lock's holder is known to others by process and start, and the
// lock is free again when its guard ends.

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "desktop/guardlock.h"
#include "support/tempfolder.h"

namespace velmora::test {
namespace {

TEST(GuardLockTest, OneHolderKnownByPidAndStartThenFreeAgain) {
    TempFolder root;
    EXPECT_FALSE(desktop::GuardLock::holder(root.path()));
    const std::time_t before = std::time(nullptr);
    {
        desktop::GuardLock first(root.path());
        ASSERT_TRUE(first.held());
        desktop::GuardLock second(root.path());
        EXPECT_FALSE(second.held());
        const auto holder = desktop::GuardLock::holder(root.path());
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->pid, ::getpid());
        EXPECT_GE(holder->since, before);
        EXPECT_LE(holder->since, std::time(nullptr));
    }
    EXPECT_FALSE(desktop::GuardLock::holder(root.path()));
    desktop::GuardLock again(root.path());
    EXPECT_TRUE(again.held());
}

// A guard killed leaves its line in the file: the next holder learns when it started, so that
// it can look again at what came since; after an orderly end there is nothing to learn.
TEST(GuardLockTest, TheNextHolderLearnsWhenAKilledOneStarted) {
    TempFolder root;
    {
        desktop::GuardLock first(root.path());
        ASSERT_TRUE(first.held());
        EXPECT_FALSE(first.previousUnfinished());
    }
    {
        desktop::GuardLock orderly(root.path());
        ASSERT_TRUE(orderly.held());
        EXPECT_FALSE(orderly.previousUnfinished());
    }
    std::ofstream(desktop::GuardLock::file(root.path())) << "4242 1800000000\n";
    desktop::GuardLock next(root.path());
    ASSERT_TRUE(next.held());
    EXPECT_EQ(next.previousUnfinished(), std::time_t{1'800'000'000});
}

TEST(GuardLockTest, ALinkAtTheLockNameIsNotFollowed) {
    TempFolder root;
    const auto target = root.path() / "elsewhere";
    std::filesystem::create_symlink(target, desktop::GuardLock::file(root.path()));
    desktop::GuardLock lock(root.path());
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace velmora::test
