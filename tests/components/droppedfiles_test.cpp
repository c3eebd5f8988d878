// SPDX-License-Identifier: GPL-3.0-or-later
// Names dropped from a file manager, as the scan receives them.

#include <gtest/gtest.h>

#include "components/droppedfiles.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

// Three host paths on D come back as Windows paths in reverse order. The folder loses its trailing
// slash, and the 300-character name comes through whole.
TEST(DroppedFilesTest, ArriveAsWindowsPathsInTheReverseOrder) {
    TestPrefix env;
    const auto d = env.mapDrive('d');
    const std::string longName(300, 'n');
    std::filesystem::create_directories(d / "folder");
    const DroppedFiles dropped =
        collectDroppedFiles(env.prefix(), {d / "a.exe", d / "folder/", d / (longName + ".exe")});
    EXPECT_EQ(dropped.Files,
              (std::vector<std::string>{"D:\\" + longName + ".exe", "D:\\folder", "D:\\a.exe"}));
    EXPECT_TRUE(dropped.unreachable.empty());
}

// With only C and D mapped, /elsewhere lies under no drive, and a host name holding a backslash
// has no Windows form. Both are reported as host paths, also in reverse order.
TEST(DroppedFilesTest, ANameNoDriveReachesIsReported) {
    TestPrefix env;
    env.unmapDrive('z');
    const auto d = env.mapDrive('d');
    const DroppedFiles dropped =
        collectDroppedFiles(env.prefix(), {d / "a.exe", "/elsewhere/b.exe", d / "back\\slash"});
    EXPECT_EQ(dropped.Files, std::vector<std::string>{"D:\\a.exe"});
    EXPECT_EQ(dropped.unreachable,
              (std::vector<std::string>{(d / "back\\slash").string(), "/elsewhere/b.exe"}));
}

}  // namespace
}  // namespace velmora::test
