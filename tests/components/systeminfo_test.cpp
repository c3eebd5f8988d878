// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/systeminfo.h"

#include <gtest/gtest.h>

#include <string>

#include "registry/registry.h"
#include "support/testprefix.h"

namespace velmora {
namespace {

using platform::RegRoot;

// Tests TSystemInfo against a Wine-style test prefix. Each case writes registry values or the
// emulated Windows version through the fixture's env. It then builds a new TSystemInfo over a
// Registry opened on prefix() and checks the reported platform, version, owner, names and folders.
// After every change the tests call gather() again rather than reusing an object built before it.
constexpr const char* kNtKey = "Software\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kWindowsKey = "Software\\Microsoft\\Windows\\CurrentVersion";

class SystemInfoTest : public test::PrefixTest {
  protected:
    // Writes the three values the NT branch reads under HKLM. An empty servicePack is still
    // written, and it shows as nothing after the dot in OSVersion.
    void setNtVersion(const std::string& version, const std::string& build,
                      const std::string& servicePack) {
        env.setRegistryString(RegRoot::LocalMachine, kNtKey, "CurrentVersion", version);
        env.setRegistryString(RegRoot::LocalMachine, kNtKey, "CurrentBuildNumber", build);
        env.setRegistryString(RegRoot::LocalMachine, kNtKey, "CSDVersion", servicePack);
    }
    // Opens a new Registry over the prefix on each call, so it sees whatever env wrote beforehand.
    // The defaults give fixed host and user names, so results do not depend on the machine.
    TSystemInfo gather(const std::string& host = "host", const std::string& user = "user") {
        platform::Registry registry(prefix());
        return TSystemInfo(registry, host, user);
    }
};

// One expected result per Wine version name: the platform string and the formatted version.
struct OldWindows {
    const char* wine;
    const char* platform;
    const char* version;
};

TEST_F(SystemInfoTest, TheOldFamilyComesFromWinesVersionSetting) {
    // Besides the plain names, winme reports the Windows 95 platform string with its own version.
    // The uppercase WIN98 shows that the setting is matched without regard to case.
    for (auto [wine, platform, version] : {OldWindows{"win98", "Windows 98", "4.10 (2222.)"},
                                           OldWindows{"win95", "Windows 95", "4.0 (950.)"},
                                           OldWindows{"winme", "Windows 95", "4.90 (3000.)"},
                                           OldWindows{"WIN98", "Windows 98", "4.10 (2222.)"}}) {
        env.setWindowsVersion(wine);
        TSystemInfo info = gather();
        EXPECT_EQ(info.OSPlatform(), platform) << wine;
        EXPECT_EQ(info.OSVersion(), version) << wine;
        EXPECT_EQ(info.OSPlatformID(), 1) << wine;
    }
}

TEST_F(SystemInfoTest, TheNtFamilyReadsTheVersionKey) {
    env.setWindowsVersion("win2k");  // not of the old family: the key decides
    setNtVersion("5.0", "2195", "Service Pack 4");
    TSystemInfo info = gather();
    EXPECT_EQ(info.OSPlatform(), "Windows2000");
    EXPECT_EQ(info.OSVersion(), "5.0 (2195.Service Pack 4)");
    EXPECT_EQ(info.OSPlatformID(), 2);

    // Minor version 1 is not in the table that names Windows2000, so the generic Windows NT name
    // comes back. With an empty service pack the version ends in a bare dot.
    setNtVersion("5.1", "2600", "");
    EXPECT_EQ(gather().OSPlatform(), "Windows NT");
    EXPECT_EQ(gather().OSVersion(), "5.1 (2600.)");
}

TEST_F(SystemInfoTest, APrefixWithoutVersionValuesReadsAsWinesDefault) {
    platform::Registry registry(prefix());
    // Deleting the whole CurrentVersion key leaves every NT value missing. The component then
    // falls back to its built-in defaults, and RegOwner becomes an empty string.
    ASSERT_EQ(registry.deleteKey(RegRoot::LocalMachine, kNtKey), platform::RegStatus::Ok);
    TSystemInfo info(registry, "host", "user");
    EXPECT_EQ(info.OSPlatform(), "Windows NT");
    EXPECT_EQ(info.OSVersion(), "6.1 (7601.Service Pack 1)");
    EXPECT_EQ(info.OSPlatformID(), 2);
    EXPECT_EQ(info.RegOwner(), "");  // the key is gone
}

TEST_F(SystemInfoTest, OnlyTheLow16BitsOfTheBuildShow) {
    // 0x040A08AE is 67766446 in decimal, and its low 16 bits, 0x08AE, are 2222, which is what
    // OSVersion shows.
    setNtVersion("4.0", std::to_string(0x040A08AE), "");
    TSystemInfo info = gather();
    EXPECT_EQ(info.OSVersion(), "4.0 (2222.)");
    EXPECT_EQ(info.OSPlatform(), "Windows2000");  // the table tests the minor version only
}

TEST_F(SystemInfoTest, OwnerAndCompanyComeFromTheKeyOfThePlatform) {
    env.setRegistryString(RegRoot::LocalMachine, kNtKey, "RegisteredOwner", "Nt Owner");
    env.setRegistryString(RegRoot::LocalMachine, kNtKey, "RegisteredOrganization", "Nt Co");
    env.setRegistryString(RegRoot::LocalMachine, kWindowsKey, "RegisteredOwner", "9x Owner");
    TSystemInfo nt = gather();
    EXPECT_EQ(nt.RegOwner(), "Nt Owner");
    EXPECT_EQ(nt.RegCompany(), "Nt Co");

    // Switching to an old-family version moves the owner lookup to the Windows key, where no
    // RegisteredOrganization was written.
    env.setWindowsVersion("win98");
    TSystemInfo old = gather();
    EXPECT_EQ(old.RegOwner(), "9x Owner");
    EXPECT_EQ(old.RegCompany(), "");  // missing value
}

TEST_F(SystemInfoTest, NamesAreCutToTheSystemsBuffersAndFoldersAreFixed) {
    // The host name is cut to 15 characters and the user name to 49. The folder paths are the same
    // whatever names are given.
    TSystemInfo info = gather("a-very-long-host-name", std::string(60, 'u'));
    EXPECT_EQ(info.ComputerName(), "a-very-long-hos");
    EXPECT_EQ(info.UserName(), std::string(49, 'u'));
    EXPECT_EQ(info.WinDir(), "C:\\windows");
    EXPECT_EQ(info.SysDir(), "C:\\windows\\system32");
}

TEST_F(SystemInfoTest, TheHostsNamesAreTakenByDefault) {
    platform::Registry registry(prefix());
    // Without explicit names the real host's names are used, so only non-emptiness and the
    // 15-character limit can be checked.
    TSystemInfo info(registry);
    EXPECT_FALSE(info.ComputerName().empty());
    EXPECT_LE(info.ComputerName().size(), 15u);
    EXPECT_FALSE(info.UserName().empty());
}

}  // namespace
}  // namespace velmora
