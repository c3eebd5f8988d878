// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/drivelist.h"

#include <gtest/gtest.h>

#include "environment/drives.h"
#include "support/remotefolder.h"
#include "support/testprefix.h"

namespace velmora {
namespace {

class DriveListTest : public test::PrefixTest {};

// The prefix starts with C and Z mapped. Unmapping Z and mapping A and D leaves three drives,
// listed in letter order; Roots ends each root with a comma, and any index outside 0 to count-1,
// negative ones included, gives "error".
TEST_F(DriveListTest, ListsRootsByIndexAndSaysErrorPastTheEnd) {
    env.unmapDrive('z');
    env.mapDrive('a');
    env.mapDrive('d');
    TDriveList drives(prefix());
    EXPECT_EQ(drives.DriveCount(), 3);
    EXPECT_EQ(drives.Roots(), "A:\\,C:\\,D:\\,");
    EXPECT_EQ(drives.DriveName(0), "A:\\");
    EXPECT_EQ(drives.DriveName(1), "C:\\");
    EXPECT_EQ(drives.DriveName(2), "D:\\");
    EXPECT_EQ(drives.DriveName(3), "error");
    EXPECT_EQ(drives.DriveName(-1), "error");
}

// Nothing is cached: E, mapped after construction, sorts between C and Z and appears at index 1.
TEST_F(DriveListTest, EveryQueryReadsTheDrivesAgain) {
    TDriveList drives(prefix());
    EXPECT_EQ(drives.DriveCount(), 2);  // C and Z
    env.mapDrive('e');
    EXPECT_EQ(drives.DriveName(1), "E:\\");
    EXPECT_EQ(drives.DriveCount(), 3);
}

// With every drive unmapped, the count is zero, Roots is empty and DriveType reports no root
// directory.
TEST_F(DriveListTest, NoDrivesGivesCountZeroAndErrorEverywhere) {
    env.unmapDrive('c');
    env.unmapDrive('z');
    TDriveList drives(prefix());
    EXPECT_EQ(drives.DriveCount(), 0);
    EXPECT_EQ(drives.Roots(), "");
    EXPECT_EQ(drives.DriveName(0), "error");
    EXPECT_EQ(drives.DriveType(0), platform::kDriveNoRootDir);
}

TEST_F(DriveListTest, TypesComeFromThePlatformAndADanglingDriveHasNoRoot) {
    env.unmapDrive('z');
    // Q points at a folder that does not exist, so it is still listed as a drive but its type says
    // there is no root directory.
    env.mapDriveTo('q', env.base() / "missing-target");
    TDriveList drives(prefix());
    ASSERT_EQ(drives.DriveCount(), 2);
    EXPECT_NE(drives.DriveType(0), platform::kDriveNoRootDir);
    EXPECT_EQ(drives.DriveName(1), "Q:\\");
    EXPECT_EQ(drives.DriveType(1), platform::kDriveNoRootDir);
    EXPECT_EQ(drives.DriveType(2), platform::kDriveNoRootDir);  // past the end

    // A drive on a share mounted over the network is a network drive.
    test::RemoteFolder share;
    std::string why;
    // The share part needs a running network share and is skipped, with the reason in why, when
    // the share cannot start.
    if (!share.start(why)) GTEST_SKIP() << why;
    env.mapDriveTo('n', share.path());
    TDriveList withShare(prefix());
    // The drives are now C, N and Q, so N sits at index 1.
    ASSERT_EQ(withShare.DriveName(1), "N:\\");
    EXPECT_EQ(withShare.DriveType(1), platform::kDriveRemote);
    EXPECT_NE(withShare.DriveType(0), platform::kDriveRemote);
}

}  // namespace
}  // namespace velmora
