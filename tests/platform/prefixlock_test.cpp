// SPDX-License-Identifier: GPL-3.0-or-later
// The lock files of a prefix: one holder at a time, gone with its holder, and never a file
// that a link at the lock's name leads to.

#include "platform/prefixlock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "support/tempfolder.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;
using Access = PrefixLock::Access;
using Kind = PrefixLock::Kind;

constexpr const char* kName = "velmora-test.lock";

class PrefixLockTest : public ::testing::TestWithParam<Access> {
  protected:
    PrefixLock open() const {
        auto lock = PrefixLock::open(folder.path(), kName, GetParam());
        EXPECT_TRUE(lock.ok()) << lock.error();
        return std::move(*lock);
    }
    test::TempFolder folder;
};

TEST_P(PrefixLockTest, OneHolderAtATimeUntilItGoes) {
    std::optional<PrefixLock> first = open();
    EXPECT_EQ(first->file(), folder.path() / kName);
    EXPECT_TRUE(fs::is_regular_file(folder.path() / kName));
    EXPECT_FALSE(PrefixLock::openHeld(folder.path(), kName).has_value());
    ASSERT_TRUE(first->tryLock(Kind::Exclusive));

    // Locks belong to the open file: a second opening in this process is another holder.
    PrefixLock second = open();
    EXPECT_FALSE(second.tryLock(Kind::Exclusive));
    EXPECT_FALSE(second.tryLock(Kind::Shared));
    EXPECT_TRUE(PrefixLock::openHeld(folder.path(), kName).has_value());

    first.reset();
    EXPECT_FALSE(PrefixLock::openHeld(folder.path(), kName).has_value());
    EXPECT_TRUE(second.tryLock(Kind::Exclusive));
}

TEST_P(PrefixLockTest, SharedHoldersRunBesideEachOther) {
    PrefixLock first = open();
    PrefixLock second = open();
    ASSERT_TRUE(first.tryLock(Kind::Shared));
    EXPECT_TRUE(second.wait(Kind::Shared).ok());
    EXPECT_FALSE(PrefixLock::openHeld(folder.path(), kName).has_value());
    EXPECT_FALSE(open().tryLock(Kind::Exclusive));
}

// A run that finds it was alone turns its exclusive lock into a shared one: others may then
// run beside it, but none is alone.
TEST_P(PrefixLockTest, AnExclusiveHolderCanShare) {
    PrefixLock first = open();
    ASSERT_TRUE(first.tryLock(Kind::Exclusive));
    ASSERT_TRUE(first.wait(Kind::Shared).ok());
    PrefixLock second = open();
    EXPECT_TRUE(second.tryLock(Kind::Shared));
    EXPECT_FALSE(open().tryLock(Kind::Exclusive));
}

// A link planted at the lock's name is neither followed nor replaced, whether its target is
// there or not: the lock would otherwise make or lock a file of the link's choosing.
TEST_P(PrefixLockTest, ALinkAtTheLocksNameIsNotFollowed) {
    const fs::path target = folder.path() / "target";
    const fs::path link = folder.path() / kName;
    fs::create_symlink(target, link);
    const auto dangling = PrefixLock::open(folder.path(), kName, GetParam());
    ASSERT_FALSE(dangling.ok());
    EXPECT_EQ(dangling.error(), "cannot open " + link.string() + ": " + std::strerror(ELOOP));
    EXPECT_FALSE(fs::exists(target));

    // The target held by another: through the link, it would seem a lock in use.
    auto other = PrefixLock::open(folder.path(), "target", Access::ReadWrite);
    ASSERT_TRUE(other.ok()) << other.error();
    ASSERT_TRUE(other->tryLock(Kind::Exclusive));
    EXPECT_FALSE(PrefixLock::open(folder.path(), kName, GetParam()).ok());
    EXPECT_FALSE(PrefixLock::openHeld(folder.path(), kName).has_value());
    EXPECT_TRUE(fs::is_symlink(link));
}

INSTANTIATE_TEST_SUITE_P(Access, PrefixLockTest, ::testing::Values(Access::Read, Access::ReadWrite),
                         [](const auto& info) {
                             return info.param == Access::Read ? "Read" : "ReadWrite";
                         });

TEST(PrefixLock, AFailureNamesTheFile) {
    test::TempFolder folder;
    const fs::path gone = folder.path() / "gone";
    const auto lock = PrefixLock::open(gone, kName, Access::ReadWrite);
    ASSERT_FALSE(lock.ok());
    EXPECT_EQ(lock.error(),
              "cannot open " + (gone / kName).string() + ": No such file or directory");
    EXPECT_FALSE(PrefixLock::openHeld(folder.path() / "gone", kName).has_value());
}

// A lock file that another user's run left, which this one may not write to, is still its
// lock.
TEST(PrefixLock, AReadLockNeedsNoWriteAccess) {
    test::TempFolder folder;
    { const auto made = PrefixLock::open(folder.path(), kName, Access::Read); }
    ASSERT_EQ(::chmod((folder.path() / kName).c_str(), 0444), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root writes anywhere: the child becomes nobody to feel the mode.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        auto lock = PrefixLock::open(folder.path(), kName, Access::Read);
        ::_exit(lock.ok() && lock->tryLock(Kind::Exclusive) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace velmora::platform
