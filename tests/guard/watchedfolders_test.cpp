// SPDX-License-Identifier: GPL-3.0-or-later
// The folders the guard watches in user mode: one that goes is waited for and watched again
// when it is made again, and what the system's limit of watches leaves out is said.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include "environment/paths.h"
#include "support/guardfixture.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class WatchedFolders : public GuardFixture {
  protected:
    std::string windowsPath(const fs::path& host) const {
        return platform::windowsPath(env.prefix(), host).value_or(host.string());
    }
};

TEST_F(WatchedFolders, AFolderDeletedAndMadeAgainIsWatchedAgain) {
    startGuard();
    for (const fs::path& folder : {d, downloads}) {
        SCOPED_TRACE(folder);
        fs::remove_all(folder);
        ASSERT_TRUE(waitUntil(
            [&] { return logHas("Guard: the watched folder " + folder.string() + " is gone"); }));
        // Made again with a file at once: it may be there before the watch, and is found.
        writeHostFile(folder / "sub" / "early.exe", kEvil);
        ASSERT_TRUE(waitUntil(
            [&] { return logHas("Guard: the watched folder " + folder.string() + " is back"); }));
        writeHostFile(folder / "sub" / "later.exe", kEvil);
        for (const char* name : {"early.exe", "later.exe"}) {
            EXPECT_TRUE(waitUntil([&] {
                return logHas("Guard: Evil-Test found in " + windowsPath(folder / "sub" / name));
            })) << name;
        }
    }
}

// The folder above went too: the guard waits in what is left, and only for the folder it
// watched; files in the folders made on the way are not its to check.
TEST_F(WatchedFolders, AFolderWhoseParentWentTooIsWaitedForFromAbove) {
    const fs::path watched = d / "a" / "b";
    fs::create_directories(watched);
    setOption("guardfolders", watched.string().c_str());
    startGuard();
    fs::remove_all(d / "a");
    ASSERT_TRUE(waitUntil(
        [&] { return logHas("Guard: the watched folder " + watched.string() + " is gone"); }));
    fs::create_directories(d / "a");
    writeHostFile(d / "a" / "stray.exe", kEvil);
    fs::create_directories(watched);
    ASSERT_TRUE(waitUntil(
        [&] { return logHas("Guard: the watched folder " + watched.string() + " is back"); }));
    writeHostFile(watched / "x.exe", kEvil);
    ASSERT_TRUE(waitUntil([&] { return logHas("Guard: Evil-Test found in D:\\a\\b\\x.exe"); }));
    EXPECT_EQ(stopGuard(), 0);
    EXPECT_FALSE(logHas("stray.exe"));
}

// The limit is set in a user namespace of the guard's own, so nothing else on the machine
// feels it: 12 watches for a folder with 30 folders below it and the program folder.
TEST_F(WatchedFolders, PastTheSystemsLimitOneLineSaysHowManyFoldersAreNotWatched) {
    if (::access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "unshare is not installed";
    if (runHostProgram("/usr/bin/unshare", {"--user", "--map-root-user", "/bin/true"}).exitCode !=
        0)
        GTEST_SKIP() << "no user namespaces here";
    for (int i = 0; i < 30; ++i) fs::create_directories(d / ("f" + std::to_string(i)));
    setOption("guardfolders", d.string().c_str());
    guard = startHostProgram(
        "/usr/bin/unshare",
        {"--user", "--map-root-user", "/bin/sh", "-c",
         "echo 12 >/proc/sys/user/max_inotify_watches && exec \"$0\" \"$@\"",
         std::string(VELMORA_BINARY_DIR) + "/velmora-guard", "--prefix", env.root().string()},
        programEnv());
    ASSERT_GT(guard, 0);
    ASSERT_TRUE(waitUntil([&] { return logHas("Guard: started in user mode"); }));
    const std::string programFolder = env.host("C:\\Program Files\\Velmora").string();
    ASSERT_TRUE(waitUntil([&] { return logHas("Guard: the program folder " + programFolder); }));
    EXPECT_TRUE(logHas("Guard: the program folder " + programFolder +
                       " cannot be watched: the system's limit of watched folders is reached"));
    EXPECT_TRUE(logHas("(12 folders)"));
    EXPECT_EQ(logCount("not watched"), 1u);
    EXPECT_TRUE(
        logHas("Guard: 20 folders are not watched: the system's limit of watched folders "
               "is reached (fs.inotify.max_user_watches)"));
    EXPECT_FALSE(logHas("Guard: cannot watch"));
}

}  // namespace
}  // namespace velmora::test
