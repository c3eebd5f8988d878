// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "environment/leftovers.h"
#include "settings/options.h"
#include "support/privatemounts.h"
#include "support/programfixture.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class StartupTest : public ProgramFixture {};

// Alpha has one fingerprint and Beta two, so the database summary checked below counts 3
// definitions: one per fingerprint, not one per name.
TEST_F(StartupTest, InteractiveStartLogsItsStepsAndFillsTheDriveList) {
    installDatabase({{"Alpha", {fingerprintOf("alpha")}},
                     {"Beta", {fingerprintOf("b1"), fingerprintOf("b2")}}});
    // Maps D: beside the drives the prefix already has, so the drive list below holds C:, D: and
    // Z: in that order, with D: at index 1.
    env.mapDrive('d');
    Program& p = start();

    const std::vector<std::string> lines = logLines();
    // An ASSERT rather than an EXPECT, so that the slice of the first nine lines and lines[9]
    // below are never read past the end of a short log.
    ASSERT_GE(lines.size(), 12u);
    // The first nine lines come in a fixed order: the session banner, the prefix, the options, the
    // system facts, then the database load and the drive examination. A step moved or added before
    // the drives breaks this list.
    EXPECT_THAT(
        std::vector<std::string>(lines.begin(), lines.begin() + 9),
        ElementsAre("*** Begin Session ***", "Prefix: " + env.root().string(), "Loading options",
                    "System Is Windows NT (6.1 (7601.Service Pack 1))",
                    "Local Path: C:\\Program Files\\Velmora\\",
                    "System Directory: C:\\windows\\system32\\", "Windows Directory: C:\\windows\\",
                    "Load Database", "Examining drives"));
    // The tenth line is the first drive's entry. Only its first four characters are compared: the
    // letter, the colon, the backslash and the space. The rest of the line is not fixed by this
    // test.
    EXPECT_EQ(lines[9].substr(0, 4), "C:\\ ");
    ASSERT_EQ(p.mainWindow().drivescanlist.size(), 3u);  // C:, D:, Z:
    EXPECT_EQ(p.mainWindow().drivescanlist[1].text.substr(0, 4), "D:\\ ");
    EXPECT_TRUE(ui.mainWindowShown);
    EXPECT_EQ(p.databaseInfo(), "Database v3.1.0, dated 2002-02-02, 3 trojan definitions.");
    EXPECT_EQ(p.mainCommands().model().statustext, "Ready.");
    EXPECT_EQ(p.extensionList().size(), 17u);
    EXPECT_EQ(p.archivePatterns().size(), 16u);
    // An interactive start stays open; the switches test below expects the opposite.
    EXPECT_FALSE(p.closeRequested());
}

TEST_F(StartupTest, UnloadableDatabaseEndsRightAfterLoadDatabase) {
    // The first pass writes no database file at all, because an empty content is skipped. The
    // second writes one that cannot be loaded. The length 11 keeps the bytes after the embedded
    // NUL, which a constructor from a plain C string would drop.
    for (const std::string& content : {std::string(), std::string("QDB\0garbage", 11)}) {
        if (!content.empty()) env.writeFile("C:\\Program Files\\Velmora\\velmora.vdb", content);
        Program& p = start({.paths = {"C:\\x.exe"}});
        EXPECT_TRUE(p.hasEnded());
        EXPECT_EQ(p.exitCode(), 2);  // nothing was scanned: never a clean result
        // Only the last message and the last two log lines are checked, so the checks do not
        // depend on what came before those lines.
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ(ui.messages.back(), "Unable to load the trojan database!");
        // The reason follows in the log.
        const std::vector<std::string> lines = logLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "Load Database");
        // rfind with position 0 matches only at the start of the line, so this checks a prefix and
        // leaves the reason text after the colon free.
        EXPECT_EQ(lines.back().rfind("Unable to load the trojan database: ", 0), 0u)
            << lines.back();
    }
}

// Without a usable temporary folder the database's working files are kept in memory.
TEST_F(StartupTest, ATemporaryFolderThatCannotHoldFilesKeepsTheWorkingFilesInMemory) {
    // One definition is installed so that the count of 1 below shows the database was loaded even
    // though its working files could not go to disk.
    installDatabase({{"Alpha", {fingerprintOf("alpha")}}});
    const auto temp = env.host("C:\\windows\\temp");
    // The folder is replaced by a plain file of the same name. Creating anything inside it then
    // fails with ENOTDIR, whose text, Not a directory, the log message quotes.
    std::filesystem::remove_all(temp);
    writeHostFile(temp, "a file in the folder's place");
    Program& p = start();
    EXPECT_FALSE(p.hasEnded());
    EXPECT_EQ(p.trojans().count(), 1);
    const std::string log = logText();
    EXPECT_NE(log.find("cannot hold the database working files (Not a directory): they are "
                       "kept in memory."),
              std::string::npos)
        << log;
}

// Temporaries of killed runs go at start-up, unless another run may still be using them.
TEST_F(StartupTest, LeftoversOfKilledRunsAreRemovedWhenNoOtherRunHoldsThePrefix) {
    installDatabase({});
    const auto temp = env.host("C:\\windows\\temp");
    // Each leftover has a name of the kinds a killed run leaves: a hidden copy with a
    // twelve-character suffix beside the file it stands for, QDB and QIX .TMP files in the
    // temporary folder, or a vr$ folder with its contents.
    const std::vector<std::filesystem::path> leftovers = {
        env.root() / ".system.reg.0123456789ab.tmp",
        env.host("C:\\windows") / ".win.ini.a1b2c3d4e5f6.tmp",
        env.host("C:\\Program Files\\Velmora") / ".logfile.txt.00112233aabb.tmp",
        temp / "QDB12AF.TMP",
        temp / "QIX12AF.TMP",
        temp / "vr$1234" / "member.exe",
    };
    // Each kept path differs from a leftover in one part of its name: no leading dot, no suffix,
    // an extra character after vr$1234, or a .TMP name without the QDB or QIX start. None of them
    // may be removed.
    const std::vector<std::filesystem::path> kept = {
        env.root() / "system.reg.tmp",
        env.host("C:\\windows") / ".hidden.tmp",
        temp / "vr$1234x" / "a",
        temp / "other.TMP",
    };
    auto plant = [&] {
        for (const auto& path : leftovers) writeHostFile(path, "left");
        for (const auto& path : kept) writeHostFile(path, "mine");
    };
    plant();
    {
        // The lock stands for another run holding the same prefix while this start runs; while it
        // is held, every leftover must stay.
        const platform::RunningLock other(env.prefix());
        start();
        for (const auto& path : leftovers) EXPECT_TRUE(std::filesystem::exists(path)) << path;
        // The program is ended before the lock is released at the end of the block, so the next
        // start is the only run and finds no lock.
        program.reset();
    }
    start();
    for (const auto& path : leftovers) EXPECT_FALSE(std::filesystem::exists(path)) << path;
    // The vr$ folder itself goes, not only the file in it.
    EXPECT_FALSE(std::filesystem::exists(temp / "vr$1234"));
    for (const auto& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_NE(logText().find("Removed a temporary file left by an earlier run: " +
                             (env.root() / ".system.reg.0123456789ab.tmp").string()),
              std::string::npos);
}

TEST_F(StartupTest, ADamagedRegistryFileIsNamedInTheLog) {
    installDatabase({});
    const auto systemReg = env.root() / "system.reg";
    // Appends a key header with no closing bracket, so system.reg no longer parses.
    writeHostFile(systemReg, readHostFile(systemReg) + "[Software\\Cut short\n");
    start();
    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 4u);
    // Index 3 is the fourth line. It comes after the banner, the prefix and Loading options, and
    // before the system line seen in the first test.
    EXPECT_EQ(lines[3], "The registry file " + systemReg.string() +
                            " cannot be read: it is left as it is and its entries cannot be "
                            "cleaned.");
}

TEST_F(StartupTest, SwitchesOnlyScanNothingAndEndWithoutTheAllClear) {
    installDatabase({});
    // With quiet set, the program runs no scan, shows no window and asks to close by itself.
    Program& p = start({.quiet = true});
    EXPECT_TRUE(p.mainWindow().drivescanlist.empty());  // drives are not examined
    EXPECT_FALSE(ui.mainWindowShown);
    // Nothing was looked at: no beep and no "No trojans were detected.".
    EXPECT_EQ(ui.beeps, 0);
    EXPECT_THAT(ui.messages, ::testing::Not(::testing::Contains("No trojans were detected.")));
    EXPECT_TRUE(p.closeRequested());
    EXPECT_TRUE(p.options().quiet);
    // Setting quiet also leaves the splash off.
    EXPECT_FALSE(p.options().splash);
}

// A disk of the test's own with a volume label, as udev names one: a RAM disk mounted for the
// drive, and /dev/disk/by-label/LABEL leading to its source, seen through an overlay of /dev
// among the test's own mounts while the object lives.
class LabelledDisk {
  public:
    // Returns false at the first step that fails, with why saying which step. disk_ and dev_
    // record what got mounted, so the destructor undoes only that, even after a failure half-way.
    bool mount(const fs::path& base, const std::string& label, std::string& why) {
        // Nothing is created or mounted unless privateMounts succeeds first.
        if (!privateMounts(&why)) return false;
        folder_ = base / "disk";
        const fs::path source = base / "disk.img";
        // The upper folder carries disk/by-label so that the link appears at
        // /dev/disk/by-label/<label> through the overlay. Overlayfs needs the empty work folder
        // beside it.
        for (const char* sub : {"disk", "dev-upper/disk/by-label", "dev-work"})
            fs::create_directories(base / sub);
        // The empty image gives the link a target and names the RAM disk's source; tmpfs itself
        // does not read from it.
        test::writeHostFile(source, "");
        fs::create_symlink(source, base / "dev-upper/disk/by-label" / label);
        const std::string overlay = "lowerdir=/dev,upperdir=" + (base / "dev-upper").string() +
                                    ",workdir=" + (base / "dev-work").string();
        if (::mount(source.c_str(), folder_.c_str(), "tmpfs", 0, "size=1m") != 0) {
            why = std::string("cannot mount a RAM disk: ") + std::strerror(errno);
            return false;
        }
        // Set at once, so that if the overlay mount below fails the destructor still unmounts the
        // RAM disk.
        disk_ = true;
        if (::mount("overlay", "/dev", "overlay", 0, overlay.c_str()) != 0) {
            why = std::string("cannot lay a folder of labels over /dev: ") + std::strerror(errno);
            return false;
        }
        dev_ = true;
        return true;
    }
    ~LabelledDisk() {
        // The overlay goes first, the reverse of the mounting order. MNT_DETACH detaches each
        // mount even while something still uses it.
        if (dev_) ::umount2("/dev", MNT_DETACH);
        if (disk_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    const fs::path& folder() const { return folder_; }

  private:
    fs::path folder_;
    bool disk_ = false;
    bool dev_ = false;
};

TEST_F(StartupTest, FloppyDrivesKeepAnEmptyLabelUnlessAsked) {
    installDatabase({});
    LabelledDisk disk;
    std::string why;
    // When mounting fails, why keeps the reason for the skip further down, and A: is mapped to a
    // plain folder, which has no label.
    const bool labelled = disk.mount(env.base(), "VELMORA_FD", why);
    if (labelled) {
        env.mapDriveTo('a', disk.folder());
    } else {
        env.mapDrive('a');
    }
    Program& p = start();
    // With or without the labelled disk the entry ends after the space, because a floppy drive's
    // label is not read by default.
    EXPECT_EQ(p.mainWindow().drivescanlist.at(0).text, "A:\\ ");

    // Asked, a floppy drive's label is read as any other drive's.
    if (!labelled) GTEST_SKIP() << "no disk with a label for A: (" << why << ")";
    // The skip comes only after the default check, so that check runs on every machine. The
    // program is ended so that the next start reads the option set here.
    program.reset();
    // floppychk set to 1 in the options key asks for the labels of floppy drives.
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "floppychk", "1");
    EXPECT_EQ(start().mainWindow().drivescanlist.at(0).text, "A:\\ VELMORA_FD");
}

}  // namespace
}  // namespace velmora::test
