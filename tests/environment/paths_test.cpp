// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment/paths.h"

#include <gtest/gtest.h>

#include "support/testprefix.h"

namespace fs = std::filesystem;

namespace velmora::platform {
namespace {

using test::PrefixTest;
using test::writeHostFile;

// Tests how Windows paths and host paths in a test prefix are turned into each other. hostPath
// follows a drive's dosdevices link and then matches each later component against the host
// folders, ignoring case. windowsPath goes back by picking the drive whose target is the longest
// whole-component prefix of the host path. PathsRoundTrip checks the two are inverses on a
// mixed-case name. folderPart and namePart split a Windows path at its last backslash.
TEST_F(PrefixTest, HostPathJoinsTheDriveTarget) {
    fs::path windows = env.root() / "drive_c" / "windows";
    EXPECT_EQ(hostPath(prefix(), "C:\\windows\\win.ini"), windows / "win.ini");
    // A lower-case letter and forward slashes are taken as well as backslashes.
    EXPECT_EQ(hostPath(prefix(), "c:/windows/system32"), windows / "system32");
    EXPECT_EQ(hostPath(prefix(), "C:\\"), env.root() / "drive_c");
    EXPECT_EQ(hostPath(prefix(), "C:"), env.root() / "drive_c");
    // Z: points at the host root, so the rest of the path becomes an absolute host path.
    EXPECT_EQ(hostPath(prefix(), "Z:\\etc"), fs::path("/etc"));
}

TEST_F(PrefixTest, HostPathFindsComponentsIgnoringCase) {
    fs::path windows = env.root() / "drive_c" / "windows";
    EXPECT_EQ(hostPath(prefix(), "c:\\WINDOWS\\Win.INI"), windows / "win.ini");
    // A name that does not exist in any case is kept as written, and so is all below it.
    EXPECT_EQ(hostPath(prefix(), "C:\\Windows\\NewDir\\File.TXT"), windows / "NewDir" / "File.TXT");
}

TEST_F(PrefixTest, HostPathPrefersTheExactNameWhenNamesDifferOnlyInCase) {
    fs::path d = env.mapDrive('d');
    writeHostFile(d / "Report.txt", "upper");
    writeHostFile(d / "report.txt", "lower");
    EXPECT_EQ(hostPath(prefix(), "D:\\Report.txt"), d / "Report.txt");
    EXPECT_EQ(hostPath(prefix(), "D:\\report.txt"), d / "report.txt");
    // Neither matches exactly: the choice must not depend on the directory order.
    EXPECT_EQ(hostPath(prefix(), "D:\\REPORT.TXT"), d / "Report.txt");
}

TEST_F(PrefixTest, HostPathNeverClimbsAboveTheDriveRoot) {
    fs::path drive = env.root() / "drive_c";
    // Each ".." stops at the drive root: three of them from C:\windows still end at drive_c.
    EXPECT_EQ(hostPath(prefix(), "C:\\windows\\..\\..\\..\\etc"), drive / "etc");
    // "." components and a trailing backslash are dropped.
    EXPECT_EQ(hostPath(prefix(), "C:\\.\\windows\\.\\temp\\"), drive / "windows" / "temp");
}

TEST_F(PrefixTest, HostPathRefusesTextThatIsNoMappedDrivePath) {
    // With Z: unmapped, "Z:\\etc" must fail like the other Windows paths without a mapped drive:
    // no colon, drive-relative, UNC, a digit as letter, an unmapped Q:, and a relative path.
    env.unmapDrive('z');
    for (std::string_view text :
         {"", "C", "C:windows", "\\\\server\\share\\x", "1:\\", "Z:\\etc", "Q:\\", "windows\\x"}) {
        EXPECT_EQ(hostPath(prefix(), text), std::nullopt) << text;
    }
    using namespace std::string_view_literals;
    // The string_view literal keeps the NUL; the path must be refused, not cut short at the NUL.
    EXPECT_EQ(hostPath(prefix(), "C:\\windows\\win.ini\0\\..\\x"sv), std::nullopt);
}

TEST_F(PrefixTest, WindowsPathUsesTheLongestDriveTarget) {
    fs::path windows = env.root() / "drive_c" / "windows";
    EXPECT_EQ(windowsPath(prefix(), windows / "win.ini"), "C:\\windows\\win.ini");
    EXPECT_EQ(windowsPath(prefix(), env.root() / "drive_c"), "C:\\");
    // A trailing slash on the drive target still maps to the bare root.
    EXPECT_EQ(windowsPath(prefix(), env.root() / "drive_c/"), "C:\\");
    EXPECT_EQ(windowsPath(prefix(), "/etc/passwd"), "Z:\\etc\\passwd");
    EXPECT_EQ(windowsPath(prefix(), "/"), "Z:\\");

    // W:'s target lies under C:'s, so it is the longer match and wins below it.
    env.mapDriveTo('w', windows);
    EXPECT_EQ(windowsPath(prefix(), windows / "system32" / "x.dll"), "W:\\system32\\x.dll");
    // The ".." is resolved before matching, so the path still falls under W:.
    EXPECT_EQ(windowsPath(prefix(), windows / ".." / "windows" / "x"), "W:\\x");
}

TEST_F(PrefixTest, WindowsPathKeepsTheLinkNotItsTarget) {
    fs::path d = env.mapDrive('d');
    writeHostFile(d / "real.txt", "x");
    fs::path link = env.root() / "drive_c" / "link.txt";
    fs::create_symlink(d / "real.txt", link);
    // The link is not resolved, so it stays on C: instead of going to the D: file it points to.
    EXPECT_EQ(windowsPath(prefix(), link), "C:\\link.txt");
    EXPECT_EQ(windowsPath(prefix(), d / "real.txt"), "D:\\real.txt");
}

TEST_F(PrefixTest, WindowsPathFailsForANameWithABackslashOrNoDrive) {
    fs::path d = env.mapDrive('d');
    writeHostFile(d / "a\\b.exe", "MZ");
    // A backslash inside a host name would read as a separator, so that name, and any path below
    // it, has no Windows path.
    EXPECT_EQ(windowsPath(prefix(), d / "a\\b.exe"), std::nullopt);
    EXPECT_EQ(windowsPath(prefix(), d / "a\\b.exe" / "below"), std::nullopt);

    env.unmapDrive('z');
    EXPECT_EQ(windowsPath(prefix(), "/etc/passwd"), std::nullopt);
    // "drive_cx" only shares text with drive_c, not a whole component, and with Z: gone no drive
    // holds it.
    EXPECT_EQ(windowsPath(prefix(), env.root() / "drive_cx"), std::nullopt);
}

TEST_F(PrefixTest, PathsRoundTrip) {
    env.writeFile("C:\\Program Files\\Velmora\\Mixed Case.TXT", "x");
    auto host = hostPath(prefix(), "c:\\program files\\velmora\\mixed case.txt");
    ASSERT_TRUE(host);
    EXPECT_EQ(windowsPath(prefix(), *host), "C:\\Program Files\\Velmora\\Mixed Case.TXT");
}

TEST(PathParts, SplitAtTheLastBackslash) {
    struct Case {
        std::string_view path, folder, name;
    };
    for (const Case& c :
         {Case{"C:\\a\\b.exe", "C:\\a\\", "b.exe"}, Case{"C:\\", "C:\\", ""},
          Case{"C:\\a\\", "C:\\a\\", ""}, Case{"b.exe", "", "b.exe"}, Case{"", "", ""}}) {
        EXPECT_EQ(folderPart(c.path), c.folder) << c.path;
        EXPECT_EQ(namePart(c.path), c.name) << c.path;
    }
}

}  // namespace
}  // namespace velmora::platform
