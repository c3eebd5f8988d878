// SPDX-License-Identifier: GPL-3.0-or-later
// The environment of a session on a Windows installation: what lies on the partition and
// what stays on the Linux side.

#include "app/windowssession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "environment/paths.h"
#include "support/testhive.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test gets a host folder laid out as a Windows partition: the SOFTWARE and SYSTEM hives
// exist, empty, under windows/system32/config, and there is no user profile.
class WindowsSessionTest : public PrefixTest {
  protected:
    WindowsSessionTest() : win(env.makeFolder("win")) {
        writeEmptyHive(win / "windows/system32/config/SOFTWARE");
        writeEmptyHive(win / "windows/system32/config/SYSTEM");
    }
    // Host path of the partition's root, which the session maps as C:.
    fs::path win;
};

TEST_F(WindowsSessionTest, DriveCIsThePartitionAndTheProgramsFilesStayOnTheLinuxSide) {
    // The last argument is the Linux-side prefix; it lies outside win, so the opening succeeds.
    OpenedWindows opened = openWindowsInstallation(win, std::nullopt, env.root());
    ASSERT_TRUE(opened.environment) << opened.error;
    const WindowsEnvironment& e = *opened.environment;
    ASSERT_TRUE(e.prefix.offline());
    EXPECT_EQ(e.prefix.windowsDirectory(), "C:\\windows");
    EXPECT_EQ(e.prefix.systemDirectory(), "C:\\windows\\system32");
    // Path lookup ignores case: a Windows path in mixed case reaches the upper-case hive file on
    // disk.
    EXPECT_EQ(platform::hostPath(e.prefix, "C:\\Windows\\System32\\config\\software"),
              win / "windows/system32/config/SOFTWARE");
    // The program folder and the temporary folder are reached through Z:, outside C:.
    EXPECT_THAT(e.localpath, StartsWith("Z:\\"));
    // localpath ends with a backslash, so appending a file name gives a full path, which here
    // leads to the Linux side.
    EXPECT_EQ(platform::hostPath(e.prefix, e.localpath + "velmora.vdb"),
              env.host("C:\\Program Files\\Velmora\\velmora.vdb"));
    EXPECT_THAT(e.prefix.tempDirectory(), StartsWith("Z:\\"));
    EXPECT_THAT(e.prefix.offline()->notes.front(),
                HasSubstr("with no user profile: HKEY_CURRENT_USER is empty"));
    // The options key is the Linux-side prefix's.
    const std::string key = "\\Software\\Kestrova Development\\Velmora\\Options";
    // A value written through the session's registry is read back through a separate Registry
    // opened on env.prefix(). This shows the current user's keys live in that prefix.
    ASSERT_EQ(e.registry->setValue(platform::RegRoot::CurrentUser, key,
                                   platform::RegValue::text("log", "0")),
              platform::RegStatus::Ok);
    EXPECT_EQ(
        platform::Registry(env.prefix()).readString(platform::RegRoot::CurrentUser, key, "log"),
        "0");
}

TEST_F(WindowsSessionTest, APrefixOnThePartitionIsRefused) {
    ASSERT_FALSE(platform::Prefix::createIfMissing(win / "velmora"));
    // Here the prefix lies inside win, the folder given as the partition, so no environment is
    // returned and the error says why.
    OpenedWindows opened = openWindowsInstallation(win, std::nullopt, win / "velmora");
    EXPECT_FALSE(opened.environment);
    EXPECT_THAT(opened.error, HasSubstr("lies on the Windows partition"));
}

}  // namespace
}  // namespace velmora::test
