// SPDX-License-Identifier: GPL-3.0-or-later
// Runs as root on a user's prefix: what Velmora creates there stays the user's, and a lock
// file that another user made can still be locked.

#include "platform/ownership.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/atomicfile.h"
#include "support/testprefix.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUser = 65534;  // nobody
constexpr gid_t kGroup = 65534;

class OwnershipTest : public test::PrefixTest {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act for another user";
        folder = env.makeFolder("user");
        ASSERT_EQ(::chown(folder.c_str(), kUser, kGroup), 0);
    }
    static uid_t ownerOf(const fs::path& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_uid : uid_t(-1);
    }
    fs::path folder;
};

TEST_F(OwnershipTest, FilesCreatedInAUsersFolderAreTheUsers) {
    ASSERT_TRUE(writeFileAtomically(folder / "win.ini", "[windows]\r\n"));
    EXPECT_EQ(ownerOf(folder / "win.ini"), kUser);
    {
        const FileLock lock(folder / "user.reg");
        ASSERT_TRUE(lock.locked());
    }
    EXPECT_EQ(ownerOf(folder / "user.reg.lock"), kUser);
}

// A lock file that a root run left (0644, root's) is still a lock for the user's next run.
TEST_F(OwnershipTest, ALockNeedsNoWriteAccess) {
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.parent_path().c_str(), 0711), 0);  // the user may pass through
    { const FileLock lock(folder / "user.reg"); }
    ASSERT_EQ(::chown((folder / "user.reg.lock").c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod((folder / "user.reg.lock").c_str(), 0644), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(kGroup) != 0 || ::setuid(kUser) != 0) ::_exit(2);
        const FileLock lock(folder / "user.reg");
        ::_exit(lock.locked() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(OwnershipTest, OnlyALinkToAFileOfThePrefixsOwnerInsideItIsFollowed) {
    const fs::path prefixRoot = env.root();
    const fs::path inside = prefixRoot / "keep" / "win.ini";
    test::writeHostFile(inside, "x");
    fs::create_symlink(inside, prefixRoot / "linked.ini");
    EXPECT_EQ(updatableTarget(prefixRoot / "linked.ini", prefixRoot), fs::canonical(inside));
    EXPECT_EQ(updatableTarget(prefixRoot / "plain.ini", prefixRoot), prefixRoot / "plain.ini");

    ASSERT_EQ(::chown(inside.c_str(), kUser, kGroup), 0);  // not the prefix owner's
    EXPECT_FALSE(updatableTarget(prefixRoot / "linked.ini", prefixRoot));
    fs::create_symlink("/etc/hostname", prefixRoot / "out.ini");
    EXPECT_FALSE(updatableTarget(prefixRoot / "out.ini", prefixRoot));
}

}  // namespace
}  // namespace velmora::platform
