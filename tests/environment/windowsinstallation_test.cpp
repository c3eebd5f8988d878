// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a Windows installation's folders, hives and user on a partition's root.

#include "environment/windowsinstallation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/testhive.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class WindowsInstallationTest : public ::testing::Test {
  protected:
    // The fixture gives each test its own empty partition root, the folder "win" in a fresh test
    // prefix. The member env is declared before root, so it is built first and root's initializer
    // can call env.makeFolder; swapping the two fields would use env before it exists.
    WindowsInstallationTest() : root(env.makeFolder("win")) {}

    // A tree spelled as an old installation may spell it.
    void layOut() {
        // The upper-case WINDOWS and lower-case hive names are deliberate: the tests expect them
        // found ignoring case and reported in exactly this spelling.
        writeEmptyHive(root / "WINDOWS/system32/config/software");
        writeEmptyHive(root / "WINDOWS/system32/config/system");
    }
    void addUser(const std::string& folder, const std::string& name) {
        // A user is a folder under a profile folder, such as Users or Documents and Settings, that
        // holds an ntuser.dat hive.
        writeEmptyHive(root / folder / name / "ntuser.dat");
    }

    TestPrefix env;
    fs::path root;
};

TEST_F(WindowsInstallationTest, FoldersAndHivesAreFoundIgnoringCaseAndKeepTheirSpelling) {
    layOut();
    addUser("Users", "alice");
    addUser("Users", "Default");  // the template profile is nobody's
    // Public has no hive and Default is the template, so alice is the only user and no --user
    // choice is needed.
    fs::create_directories(root / "Users/Public");
    // The trailing separator from root / "" must not appear in w.root, which is expected to equal
    // root itself.
    const auto found = platform::findWindowsInstallation(root / "", std::nullopt);
    ASSERT_TRUE(found.installation) << found.error;
    const platform::WindowsInstallation& w = *found.installation;
    EXPECT_EQ(w.root, root);
    // The Windows directories are built as drive C paths from the spelling found on disk.
    EXPECT_EQ(w.windowsDirectory(), "C:\\WINDOWS");
    EXPECT_EQ(w.systemDirectory(), "C:\\WINDOWS\\system32");
    EXPECT_EQ(w.software, root / "WINDOWS/system32/config/software");
    EXPECT_EQ(w.system, root / "WINDOWS/system32/config/system");
    EXPECT_EQ(w.user, "alice");
    EXPECT_EQ(w.userHive, root / "Users/alice/ntuser.dat");
    // There is no HiberFil.sys here, so nothing makes the installation read-only.
    EXPECT_EQ(w.readOnlyReason, "");
}

TEST_F(WindowsInstallationTest, TheUserIsChosenOrTheChoiceIsAskedFor) {
    layOut();
    addUser("Users", "alice");
    addUser("Documents and Settings", "Bob");

    // With two users and none chosen, no installation is returned. The users are listed in byte
    // order, so "Bob" comes before "alice" because upper case sorts first. ElementsAre checks that
    // order too.
    const auto several = platform::findWindowsInstallation(root, std::nullopt);
    EXPECT_FALSE(several.installation);
    EXPECT_EQ(
        several.error,
        "the Windows installation has several users: Bob, alice; choose one with --user NAME");
    EXPECT_THAT(several.users, ::testing::ElementsAre("Bob", "alice"));

    // The choice "bob" matches the folder Bob ignoring case, and the hive comes from the older
    // profile folder.
    const auto bob = platform::findWindowsInstallation(root, "bob");
    ASSERT_TRUE(bob.installation) << bob.error;
    EXPECT_EQ(bob.installation->userHive, root / "Documents and Settings/Bob/ntuser.dat");

    // An unknown user is refused, and the message lists the users that do exist.
    const auto nobody = platform::findWindowsInstallation(root, "carol");
    EXPECT_EQ(
        nobody.error,
        "the Windows installation has no user carol with an NTUSER.DAT; its users: Bob, alice");
}

TEST_F(WindowsInstallationTest, WhatIsNoWindowsInstallationIsRefusedWithTheReason) {
    EXPECT_THAT(platform::findWindowsInstallation(root, std::nullopt).error,
                HasSubstr("is not the root of a Windows installation"));
    // A SOFTWARE hive alone is not enough, and the message names the missing hive in Windows
    // spelling.
    writeEmptyHive(root / "Windows/System32/config/SOFTWARE");
    EXPECT_THAT(platform::findWindowsInstallation(root, std::nullopt).error,
                HasSubstr("has no registry hive Windows\\System32\\config\\SYSTEM"));
    // A hive that is a link leads off the partition: not taken.
    fs::create_symlink(root / "Windows/System32/config/SOFTWARE",
                       root / "Windows/System32/config/SYSTEM");
    // SYSTEM now exists but as a symbolic link, and it is reported exactly as if it were absent.
    EXPECT_THAT(platform::findWindowsInstallation(root, std::nullopt).error,
                HasSubstr("has no registry hive"));
    EXPECT_THAT(platform::findWindowsInstallation(root / "missing", std::nullopt).error,
                HasSubstr("is not a folder"));
}

TEST_F(WindowsInstallationTest, AFolderOnTheWayToTheHivesThatIsALinkIsRefused) {
    const fs::path elsewhere = env.makeFolder("elsewhere");
    writeEmptyHive(elsewhere / "config/SOFTWARE");
    writeEmptyHive(elsewhere / "config/SYSTEM");
    // Each pass replaces one folder on the way to the hives with a directory link. The link's
    // target holds the hives, so only the link itself can cause the refusal.
    for (const char* linked : {"Windows/System32/config", "Windows/System32", "Windows"}) {
        SCOPED_TRACE(linked);
        // Both the Windows tree and the target from the previous pass are cleared, so each case
        // starts from nothing.
        fs::remove_all(root / "Windows");
        const fs::path target =
            elsewhere / (std::string("for-") + fs::path(linked).filename().string());
        fs::remove_all(target);
        // The link's target holds a whole tree below it, as the link would show it.
        const fs::path below = fs::path(linked) == "Windows/System32/config" ? target
                               : fs::path(linked) == "Windows/System32"
                                   ? target / "config"
                                   : target / "System32/config";
        fs::create_directories(below);
        fs::copy(elsewhere / "config", below);
        fs::create_directories((root / linked).parent_path());
        fs::create_directory_symlink(target, root / linked);
        const auto found = platform::findWindowsInstallation(root, std::nullopt);
        EXPECT_FALSE(found.installation);
        EXPECT_THAT(found.error, HasSubstr("has a link or no folder at"));
    }
}

// Each pass overwrites HiberFil.sys with a 4096-byte file whose first four bytes are the head
// under test.
TEST_F(WindowsInstallationTest, AHibernationImageForbidsEveryChange) {
    layOut();
    struct Case {
        std::string head;
        bool hibernated;
    };
    for (const Case& c : {Case{"HIBR", true}, Case{"hibr", true}, Case{"RSTR", true},
                          Case{"wake", false}, Case{std::string(4, '\0'), false}}) {
        writeHostFile(root / "HiberFil.sys", c.head + std::string(4092, '\0'));
        const auto found = platform::findWindowsInstallation(root, std::nullopt);
        ASSERT_TRUE(found.installation) << found.error;
        // The installation is still found either way; only a hibernation head (HIBR in either
        // case, or RSTR) sets readOnlyReason.
        EXPECT_EQ(!found.installation->readOnlyReason.empty(), c.hibernated) << c.head;
        if (c.hibernated) {
            EXPECT_THAT(found.installation->readOnlyReason, HasSubstr("hibernated"));
            EXPECT_THAT(found.installation->readOnlySolution, HasSubstr("SOLUTION: "));
        }
    }
}

}  // namespace
}  // namespace velmora::test
