// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment/prefix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "environment/drives.h"
#include "environment/windowsfiles.h"
#include "platform/files.h"
#include "registry/registry.h"
#include "support/otheruser.h"
#include "support/scopedenv.h"
#include "support/testprefix.h"

namespace fs = std::filesystem;

namespace velmora::platform {
namespace {

using test::PrefixTest;
using test::readHostFile;
using test::ScopedEnv;
using test::writeHostFile;

// Tests how a prefix folder is chosen, created and recognised, and what the registry files of a
// new prefix hold. Prefix::choose picks the path. Prefix::createIfMissing lays out a new prefix or
// leaves an existing one alone; it returns nullopt on success, an error text on refusal.
// madeByVelmora tells Velmora's prefixes from the user's. Registry files are read as text and
// through Registry. The last test checks the TestPrefix fixture deletes its folder despite
// read-only entries, also as another user when run as root. PrefixChoose expects this order: an
// explicit path, VELMORA_PREFIX, WINEPREFIX, XDG_DATA_HOME, then HOME.
TEST(PrefixChoose, GivenThenEnvironmentThenDataHomeThenHome) {
    ScopedEnv home("HOME", "/home/someone");
    // The null values leave these variables cleared, so only HOME decides the first result.
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv chosen("VELMORA_PREFIX", nullptr);
    ScopedEnv wine("WINEPREFIX", nullptr);
    EXPECT_EQ(Prefix::choose(std::nullopt), "/home/someone/.local/share/velmora/prefix");
    {
        // A relative XDG_DATA_HOME is skipped, so the HOME fallback still applies.
        ScopedEnv relative("XDG_DATA_HOME", "relative/data");  // not absolute: ignored
        EXPECT_EQ(Prefix::choose(std::nullopt), "/home/someone/.local/share/velmora/prefix");
    }
    ScopedEnv data2("XDG_DATA_HOME", "/data");
    EXPECT_EQ(Prefix::choose(std::nullopt), "/data/velmora/prefix");
    ScopedEnv wine2("WINEPREFIX", "/home/someone/.wine");
    EXPECT_EQ(Prefix::choose(std::nullopt), "/home/someone/.wine");
    ScopedEnv chosen2("VELMORA_PREFIX", "/env/prefix");
    EXPECT_EQ(Prefix::choose(std::nullopt), "/env/prefix");
    EXPECT_EQ(Prefix::choose(fs::path("/given")), "/given");
    // An empty path counts as no path given, so the environment decides.
    EXPECT_EQ(Prefix::choose(fs::path()), "/env/prefix");
}

TEST_F(PrefixTest, NewPrefixHasTheLayout) {
    // Neither "more" nor "new" exists yet; both must be created.
    fs::path root = env.base() / "more" / "new";
    ASSERT_EQ(Prefix::createIfMissing(root), std::nullopt);
    // C: is a relative link, so the prefix still works after being moved.
    EXPECT_EQ(fs::read_symlink(root / "dosdevices" / "c:"), "../drive_c");
    EXPECT_EQ(fs::read_symlink(root / "dosdevices" / "z:"), "/");
    for (const char* folder :
         {"drive_c/windows/system32", "drive_c/windows/temp", "drive_c/Program Files/Velmora"}) {
        EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
    }
    EXPECT_EQ(readHostFile(root / "drive_c/windows/win.ini"), "[windows]\r\nload=\r\nrun=\r\n");
    EXPECT_EQ(readHostFile(root / "drive_c/windows/system.ini"),
              "[boot]\r\nshell=explorer.exe\r\n");
    // Only the prefix itself is left beside it: the folder it was built in is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(root.parent_path()), {}), 1);

    Prefix prefix(root);
    // The length is given because the text holds NULs that would otherwise end it early.
    EXPECT_EQ(logicalDriveStrings(prefix), std::string("C:\\\0Z:\\\0\0", 9));
    EXPECT_TRUE(fileExists(prefix, "C:\\windows\\win.ini"));
    EXPECT_TRUE(prefix.madeByVelmora());
}

TEST_F(PrefixTest, ATrailingSlashNamesTheSameFolder) {
    fs::path root = env.base() / "slashed";
    ASSERT_EQ(Prefix::createIfMissing(root.string() + "/"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(root / "dosdevices" / "c:"));
    // Only the fixture's own prefix and the new one are in base, so no build folder is left
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(env.base()), {}), 2);  // prefix, slashed
}

TEST_F(PrefixTest, NewRegistryFilesAreInWineFormat) {
    std::string system = readHostFile(env.root() / "system.reg");
    std::string user = readHostFile(env.root() / "user.reg");
    // rfind at position 0 only matches at the start, so it tests that the file begins with the
    // header.
    EXPECT_EQ(system.rfind("WINE REGISTRY Version 2\n", 0), 0u);
    EXPECT_EQ(user.rfind("WINE REGISTRY Version 2\n", 0), 0u);
    // Where Wine puts the architecture: without it Wine takes the prefix for a 32-bit one.
    const std::string arch = sizeof(void*) == 8 ? "win64" : "win32";
    EXPECT_EQ(system.rfind("WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n"
                           "\n#arch=" +
                               arch + "\n\n[",
                           0),
              0u)
        << system;
    EXPECT_NE(
        user.find(";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=" +
                  arch + "\n\n["),
        std::string::npos)
        << user;
    EXPECT_NE(system.find("\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] "),
              std::string::npos);
    EXPECT_NE(system.find("\"CSDVersion\"=\"Service Pack 1\"\n"), std::string::npos);
    EXPECT_NE(user.find("\n[Software\\\\Wine] "), std::string::npos);

    Registry registry{Prefix(env.root())};
    const char* nt = "Software\\Microsoft\\Windows NT\\CurrentVersion";
    // The same defaults must also read back through Registry, not only as text.
    EXPECT_EQ(registry.readString(RegRoot::LocalMachine, nt, "CurrentVersion"), "6.1");
    EXPECT_EQ(registry.readString(RegRoot::LocalMachine, nt, "CurrentBuildNumber"), "7601");
    EXPECT_EQ(registry.readString(RegRoot::LocalMachine, nt, "CSDVersion"), "Service Pack 1");
    EXPECT_EQ(registry.readString(RegRoot::LocalMachine, nt, "RegisteredOwner"), "");
    EXPECT_EQ(registry.readString(RegRoot::LocalMachine, nt, "RegisteredOrganization"), "");
    const char* run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    EXPECT_TRUE(registry.keyExists(RegRoot::LocalMachine, run));
    EXPECT_TRUE(registry.keyExists(RegRoot::CurrentUser, run));
    EXPECT_EQ(registry.readString(RegRoot::CurrentUser, "Software\\Wine", "Version"), "win7");

    // The Registry made earlier still sees the version changed after it was built.
    env.setWindowsVersion("win98");
    EXPECT_EQ(registry.readString(RegRoot::CurrentUser, "Software\\Wine", "Version"), "win98");
}

TEST_F(PrefixTest, TheArchitectureOfAPrefixIsNeverChanged) {
    const char* key = "Software\\Velmora";
    // Each call opens a fresh Registry, so every write starts from the files on disk.
    const auto set = [&](RegRoot root) {
        Registry registry{Prefix(env.root())};
        return registry.setValue(root, key, RegValue::text("v", "1"));
    };
    // A file Velmora starts in an existing prefix takes the architecture its other file has.
    writeHostFile(env.root() / "system.reg",
                  "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n"
                  "#arch=win32\n");
    // With user.reg gone it must be created anew and take win32 from system.reg.
    fs::remove(env.root() / "user.reg");
    ASSERT_EQ(set(RegRoot::CurrentUser), RegStatus::Ok);
    ASSERT_EQ(set(RegRoot::LocalMachine), RegStatus::Ok);
    for (const char* file : {"system.reg", "user.reg"}) {
        const std::string text = readHostFile(env.root() / file);
        EXPECT_NE(text.find("\n\n#arch=win32\n\n[Software\\\\Velmora] "), std::string::npos)
            << file << "\n"
            << text;
        // win64 must not appear in either file, not even in part.
        EXPECT_EQ(text.find("win64"), std::string::npos) << file;
    }
    // Files without the line keep going without it: only Wine decides what they are.
    writeHostFile(env.root() / "system.reg", "WINE REGISTRY Version 2\n\n[Software] 1\n");
    ASSERT_EQ(set(RegRoot::LocalMachine), RegStatus::Ok);
    // The write keeps system.reg without an #arch line.
    EXPECT_EQ(readHostFile(env.root() / "system.reg").find("#arch"), std::string::npos);
}

TEST_F(PrefixTest, AnExistingPrefixIsLeftUntouched) {
    writeHostFile(env.root() / "drive_c/windows/win.ini", "[mine]\r\n");
    fs::remove(env.root() / "system.reg");
    fs::remove(env.root() / "dosdevices" / "z:");
    fs::remove(env.prefix().madeMarker());  // a prefix the user brought
    // The folder still counts as an existing prefix though system.reg, z: and the marker are gone,
    // and nothing is put back.
    EXPECT_EQ(Prefix::createIfMissing(env.root()), std::nullopt);
    EXPECT_FALSE(env.prefix().madeByVelmora());
    EXPECT_EQ(readHostFile(env.root() / "drive_c/windows/win.ini"), "[mine]\r\n");
    EXPECT_FALSE(fs::exists(env.root() / "system.reg"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(env.root() / "dosdevices" / "z:")));
    // Only the fixture's prefix is in base, so no build folder was left.
    EXPECT_EQ(std::distance(fs::directory_iterator(env.base()), {}), 1);
}

TEST_F(PrefixTest, OnlyAnEmptyFolderWithoutPrefixGetsOne) {
    fs::path empty = env.makeFolder("empty");
    bool made = false;
    ASSERT_EQ(Prefix::createIfMissing(empty, &made), std::nullopt);
    EXPECT_TRUE(made);
    EXPECT_TRUE(fs::is_symlink(empty / "dosdevices" / "c:"));
    EXPECT_TRUE(fs::exists(empty / "drive_c/windows/win.ini"));
    EXPECT_TRUE(Prefix(empty).madeByVelmora());
    // A second call finds the prefix made by the first and reports made as false.
    EXPECT_EQ(Prefix::createIfMissing(empty, &made), std::nullopt);
    EXPECT_FALSE(made);

    // A folder with files of its own is refused with what it lacks, and keeps what it holds.
    fs::path root = env.makeFolder("own");
    writeHostFile(root / "user.reg", "mine");
    writeHostFile(root / "drive_c" / "notes.txt", "notes");
    const auto error = Prefix::createIfMissing(root, &made);
    ASSERT_TRUE(error);
    EXPECT_FALSE(made);
    EXPECT_EQ(*error, root.string() +
                          " is not a prefix: it has no dosdevices/, system.reg. Name a prefix, or "
                          "a missing or empty folder for a new one");
    // The three entries are user.reg, drive_c and notes.txt: the refusal added nothing.
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(root), {}), 3);
    EXPECT_FALSE(Prefix(root).madeByVelmora());
}

// A prefix laid out before the marker existed counts as Velmora's when it is at Velmora's own
// place; the same prefix elsewhere is a prefix the user brought.
TEST_F(PrefixTest, APrefixAtVelmorasOwnPlaceWithoutMarkerIsVelmoras) {
    const fs::path data = env.makeFolder("data");
    // XDG_DATA_HOME points Velmora's own place at data/velmora/prefix.
    ScopedEnv xdg("XDG_DATA_HOME", data.c_str());
    const fs::path own = data / "velmora" / "prefix";
    ASSERT_EQ(Prefix::createIfMissing(own), std::nullopt);
    ASSERT_EQ(Prefix::createIfMissing(env.base() / "elsewhere"), std::nullopt);
    fs::remove(Prefix(own).madeMarker());
    fs::remove(Prefix(env.base() / "elsewhere").madeMarker());
    EXPECT_TRUE(Prefix(own).madeByVelmora());
    // A "." component still names the own place, so the path is compared after normalising.
    EXPECT_TRUE(Prefix(data / "velmora" / "." / "prefix").madeByVelmora());
    EXPECT_FALSE(Prefix(env.base() / "elsewhere").madeByVelmora());
}

TEST_F(PrefixTest, CreatingOverAFileFailsWithAReason) {
    fs::path file = env.base() / "plain";
    writeHostFile(file, "data");
    auto error = Prefix::createIfMissing(file);
    ASSERT_TRUE(error);
    // The error names the file that blocked the prefix, and the file itself is left as it was.
    EXPECT_NE(error->find("plain"), std::string::npos) << *error;
    EXPECT_EQ(readHostFile(file), "data");
}

TEST(TestPrefixFixture, RemovesEverythingEvenWhenReadOnly) {
    fs::path base;
    {
        test::TestPrefix env;
        base = env.base();
        fs::path d = env.mapDrive('d');
        writeHostFile(d / "locked" / "file.txt", "x");
        // A 0400 file in a 0500 folder cannot be deleted until the fixture changes the folder's
        // mode.
        fs::permissions(d / "locked" / "file.txt", fs::perms(0400));
        fs::permissions(d / "locked", fs::perms(0500));
        // host resolves a Windows path ignoring case, and throws for an unmapped drive.
        EXPECT_EQ(env.host("D:\\LOCKED\\FILE.TXT"), d / "locked" / "file.txt");
        EXPECT_THROW(env.host("Q:\\x"), std::runtime_error);
        env.writeIni("C:\\windows\\test.ini", "[a]\nb=c\r\n");
        // The lone LF after [a] comes back as CRLF.
        EXPECT_EQ(env.readFile("C:\\windows\\test.ini"), "[a]\r\nb=c\r\n");
    }
    // Leaving the scope destroys the fixture, which must remove the whole base folder.
    EXPECT_FALSE(fs::exists(base));

    // Root passes over the permissions above: the same fixture is seen to go as their owner.
    if (!test::runningAsRoot()) return;
    // The check runs as another user; it returns 1 if the fixture's folder survived, 0 if it is
    // gone.
    EXPECT_EQ(test::runAsOtherUser([] {
                  fs::path base;
                  {
                      test::TestPrefix env;
                      base = env.base();
                      fs::path d = env.mapDrive('d');
                      test::writeHostFile(d / "locked" / "file.txt", "x");
                      fs::permissions(d / "locked" / "file.txt", fs::perms(0400));
                      fs::permissions(d / "locked", fs::perms(0500));
                  }
                  return fs::exists(base) ? 1 : 0;
              }),
              0);
}

}  // namespace
}  // namespace velmora::platform
