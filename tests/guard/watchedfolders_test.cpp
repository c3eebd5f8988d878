// SPDX-License-Identifier: GPL-3.0-or-later
// The folders the guard watches in user mode: what the system's limit of watches leaves out
// is said.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include "support/guardfixture.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using WatchedFolders = GuardFixture;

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
