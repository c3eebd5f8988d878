// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment/drives.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include "platform/mountinfo.h"
#include "support/testprefix.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace velmora::platform {
namespace {

using test::PrefixTest;

// Checks the drive helpers against a test prefix that starts with C: and Z: mapped.
// logicalDriveStrings and driveLetters list the dosdevices entries, and driveType and volumeLabel
// classify a drive root. parseMountLine and mountHolding are tested apart, on fixed input. The
// drive list puts a NUL after each root and one more NUL at the end, so C: and Z: give 4 + 4 + 1 =
// 9 characters. The mount-table test reads the live host table, so it is skipped where /dev/shm is
// no tmpfs.
TEST_F(PrefixTest, DriveListIsTheDosdevicesLettersInOrder) {
    // The s suffix keeps the embedded NULs; a plain literal would end the string at the first one.
    EXPECT_EQ(logicalDriveStrings(prefix()), "C:\\\0Z:\\\0\0"s);

    // Letters may be mapped in either case; the list comes out upper case and sorted, so 'A' goes
    // first and 'e' after C.
    env.mapDrive('e');
    env.mapDrive('A');
    // Device entries and other names are no drives.
    fs::create_symlink("/dev/null", env.root() / "dosdevices" / "d::");
    // An entry without the letter-colon form is skipped, whatever it points to.
    fs::create_symlink("/tmp", env.root() / "dosdevices" / "readme");
    fs::create_directory(env.root() / "dosdevices" / "f:");  // a folder serves as a drive too
    EXPECT_EQ(logicalDriveStrings(prefix()), "A:\\\0C:\\\0E:\\\0F:\\\0Z:\\\0\0"s);
    // driveLetters gives the same drives as lower-case letters, in the same order.
    EXPECT_EQ(driveLetters(prefix()), (std::vector<char>{'a', 'c', 'e', 'f', 'z'}));

    for (char c : {'a', 'c', 'e', 'f', 'z'}) env.unmapDrive(c);
    // The folder f: is removed by hand so that no entry at all is left.
    fs::remove(env.root() / "dosdevices" / "f:");
    // With no drive left the result is the empty string, not a lone terminating NUL.
    EXPECT_EQ(logicalDriveStrings(prefix()), "");
}

TEST_F(PrefixTest, DriveTypeOfMissingAndDanglingDrivesIsNoRootDir) {
    // The target is never created, so Q: is a dangling link.
    env.mapDriveTo('q', env.base() / "gone");
    EXPECT_EQ(driveType(prefix(), "Q:\\"), kDriveNoRootDir);
    EXPECT_EQ(driveType(prefix(), "R:\\"), kDriveNoRootDir);
    EXPECT_EQ(driveType(prefix(), "C:\\windows"), kDriveNoRootDir);  // not a root
    EXPECT_EQ(driveType(prefix(), ""), kDriveNoRootDir);
    EXPECT_EQ(volumeLabel(prefix(), "Q:\\"), std::nullopt);
    EXPECT_EQ(volumeLabel(prefix(), "R:\\"), std::nullopt);
}

TEST_F(PrefixTest, DriveTypeFollowsTheMountTable) {
    auto mounts = readMountTable();
    ASSERT_FALSE(mounts.empty());
    const MountEntry* shm = mountHolding(mounts, "/dev/shm");
    if (!shm || shm->fsType != "tmpfs") GTEST_SKIP() << "/dev/shm is no tmpfs here";
    env.mapDriveTo('r', "/dev/shm");
    EXPECT_EQ(driveType(prefix(), "R:\\"), kDriveRamdisk);
    // A lower-case letter with a colon and no backslash names the same root.
    EXPECT_EQ(driveType(prefix(), "r:"), kDriveRamdisk);

    // C:'s type depends on the host file system, so only its range between the removable and
    // ramdisk constants is checked.
    auto c = driveType(prefix(), "C:\\");
    EXPECT_GE(c, kDriveRemovable);
    EXPECT_LE(c, kDriveRamdisk);
    EXPECT_TRUE(volumeLabel(prefix(), "C:\\").has_value());
}

TEST(MountTable, ParsesMountinfoLines) {
    // Fields follow the mountinfo layout: ids, major:minor, root, mount point, options, optional
    // fields up to "-", then type, source and super options; \040 must decode to a space.
    auto entry = parseMountLine(
        "36 35 98:0 /mnt1 /mnt/my\\040disk rw,noatime master:1 shared:2 - ext3 /dev/root rw");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->device, makedev(98, 0));
    EXPECT_EQ(entry->mountPoint, "/mnt/my disk");
    EXPECT_EQ(entry->fsType, "ext3");
    EXPECT_EQ(entry->source, "/dev/root");

    // These lines have no text, no "-" separator, nothing after the type, and a major number that
    // is no number.
    for (const char* bad : {"", "36 35 98:0 /mnt1 /mnt2 rw", "36 35 98:0 /a /b rw - ext3",
                            "36 35 x:0 /a /b rw - ext3 /dev/root rw"}) {
        EXPECT_EQ(parseMountLine(bad), std::nullopt) << bad;
    }
}

TEST(MountTable, HoldingMountIsTheLongestWholeComponentPrefix) {
    std::vector<MountEntry> mounts = {
        {makedev(1, 0), "/", "ext4", "/dev/vda"},
        {makedev(2, 0), "/dev/shm", "tmpfs", "tmpfs"},
        {makedev(3, 0), "/dev/shm", "ramfs", "none"},  // mounted over the one before
    };
    // Both entries cover the path; the later one wins, since it was mounted over the earlier.
    EXPECT_EQ(mountHolding(mounts, "/dev/shm/x")->fsType, "ramfs");
    EXPECT_EQ(mountHolding(mounts, "/dev/shm")->fsType, "ramfs");
    // "/dev/shmx" only shares text with "/dev/shm", not a whole component, so it falls to "/".
    EXPECT_EQ(mountHolding(mounts, "/dev/shmx")->fsType, "ext4");
    EXPECT_EQ(mountHolding(mounts, "/")->fsType, "ext4");
    EXPECT_EQ(mountHolding({}, "/"), nullptr);
}

}  // namespace
}  // namespace velmora::platform
