// SPDX-License-Identifier: GPL-3.0-or-later
// Cleaning one found trojan: files, registry, renames, network entries and the problem
// blocks and session-log lines that go with them.

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "environment/paths.h"
#include "log/logtext.h"
#include "platform/files.h"
#include "platform/textlines.h"
#include "support/cleanfixture.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using platform::RegRoot;
using Lines = std::vector<std::string>;

// Registry calls on env and registry take key paths with no leading backslash; most cleaning items
// built below add one.
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// PendingFileRenameOperations holding one removal: the path, an empty new name, the end.
std::string pendingDelete(const std::string& path) {
    return "\\??\\" + path + std::string(3, '\0');
}

// Each test calls prepare() first and then addEntry() for each found trojan with its items. It
// then cleans by name through cleaner() and reads the files, the registry, the log and the scan
// dialog.
class CleanActions : public CleanFixture {};

TEST_F(CleanActions, LocalEntryRemovesFileAndKeyAndLogsEachKindInOrder) {
    prepare();
    env.writeFile("C:\\windows\\foo.exe", "MZ trojan");
    // A subkey two levels down shows that removing Software\Foo removes its whole subtree, while
    // its parent Software stays.
    env.setRegistryString(RegRoot::LocalMachine, "Software\\Foo\\Sub\\Deeper", "x", "1");
    env.setRegistryString(RegRoot::LocalMachine, "Software\\Foo", "y", "2");
    addEntry("Foo", {fileItem("C:\\windows\\foo.exe"),
                     registryItem(3, RegRoot::LocalMachine, "\\Software\\Foo")});

    cleaner().cleantrojan("Foo");

    // The first line comes with every cleantrojan call, even for an already cleaned entry. The
    // CLEAN lines come only when the entry is cleaned, one per item with its number and kind.
    EXPECT_EQ(cleanLog(),
              (Lines{"Cleaning Foo", "CLEAN: Cleaning Foo", "CLEAN: Cleaning ID = 1, Local File",
                     "CLEAN: Cleaning ID = 3, Local Registry"}));
    EXPECT_TRUE(scanDialog().ProblemReport.empty());
    EXPECT_FALSE(scanDialog().problemsseen);
    EXPECT_TRUE(cleaner().cleanlist.entry[0].cleaned);
    EXPECT_EQ(scanDialog().scanfileinfo, "Clean completed");
    // Two items give a maximum of 2, and the position reaches it when both are done.
    EXPECT_EQ(scanDialog().progress.max, 2);
    EXPECT_EQ(scanDialog().progress.position, 2);
    EXPECT_FALSE(env.exists("C:\\windows\\foo.exe"));
    EXPECT_FALSE(registry.keyExists(RegRoot::LocalMachine, "Software\\Foo"));
    EXPECT_FALSE(registry.keyExists(RegRoot::LocalMachine, "Software\\Foo\\Sub\\Deeper"));
    EXPECT_TRUE(registry.keyExists(RegRoot::LocalMachine, "Software"));
    EXPECT_TRUE(pendingRenames().empty());
    expectRegistryFilesParse();
}

TEST_F(CleanActions, ACleanedEntryOnlyShowsItsMessage) {
    prepare();
    env.writeFile("C:\\windows\\foo.exe", "MZ");
    addEntry("Foo", {fileItem("C:\\windows\\foo.exe")});
    cleaner().cleantrojan("Foo");
    // The file is written again after the first clean, so its staying proves that the second call
    // removed nothing.
    env.writeFile("C:\\windows\\foo.exe", "MZ again");
    const size_t before = logLines().size();

    cleaner().cleantrojan("Foo");

    const Lines lines = logLines();
    // Only the lines written by the second call are compared; before marks where they start.
    EXPECT_EQ(Lines(lines.begin() + long(before), lines.end()), Lines{"Cleaning Foo"});
    EXPECT_EQ(ui.messages, Lines{"This trojan has already been cleaned."});
    EXPECT_TRUE(env.exists("C:\\windows\\foo.exe"));
}

TEST_F(CleanActions, AnEntryWithoutInstructionsOnlyLogsAndCompletes) {
    prepare();
    addEntry("Empty", {});
    cleaner().cleantrojan("Empty");
    EXPECT_EQ(cleanLog(), (Lines{"Cleaning Empty", "CLEAN: Cleaning Empty"}));
    EXPECT_EQ(scanDialog().scanfileinfo, "Clean completed");
    EXPECT_TRUE(cleaner().cleanlist.entry[0].cleaned);
}

TEST_F(CleanActions, AnEntryWhoseActionsAllFailIsStillCleaned) {
    prepare();
    // This item sets a value on a key that does not exist, which fails.
    addEntry("Bad", {registryItem(6, RegRoot::CurrentUser, "x", "\\Software\\Missing")});
    cleaner().cleantrojan("Bad");
    EXPECT_TRUE(cleaner().cleanlist.entry[0].cleaned);
    EXPECT_TRUE(scanDialog().problemsseen);
    cleaner().cleantrojan("Bad");
    EXPECT_EQ(ui.messages, Lines{"This trojan has already been cleaned."});
    // One failed item gives one block of five lines: the entry's name, the path, PROBLEM, SOLUTION
    // and an empty line. The second call adds none.
    EXPECT_EQ(scanDialog().ProblemReport.size(), 5u);
}

TEST_F(CleanActions, BackupMovesTheFileAndNeverReplacesAnOlderBackup) {
    // win7 picks the family that schedules a removal at restart through
    // PendingFileRenameOperations, as the last check shows.
    prepare("win7");
    options().backup = true;
    const fs::path file = env.writeFile("C:\\windows\\systray32.exe", "new");
    ::chmod(file.c_str(), 0444);  // read-only: cleared first
    env.writeFile("C:\\windows\\other.exe", "other");
    // An older backup already holds other.exe's backup name, so moving other.exe there would
    // replace it.
    env.writeFile("C:\\windows\\other.exe.vr3", "older backup");
    addEntry("Tray", {fileItem("C:\\windows\\systray32.exe"), fileItem("C:\\windows\\other.exe")});

    cleaner().cleantrojan("Tray");

    EXPECT_FALSE(env.exists("C:\\windows\\systray32.exe"));
    EXPECT_EQ(env.readFile("C:\\windows\\systray32.exe.vr3"), "new");
    EXPECT_EQ(env.readFile("C:\\windows\\other.exe.vr3"), "older backup");
    EXPECT_EQ(env.readFile("C:\\windows\\other.exe"), "other");  // until the restart
    EXPECT_EQ(scanDialog().ProblemReport,
              (Lines{"Tray", "C:\\windows\\other.exe", "PROBLEM: Could not remove file.",
                     "SOLUTION: Reboot to allow Windows to remove the file.", ""}));
    // other.exe, which could not be moved, is scheduled for removal at restart instead.
    EXPECT_EQ(pendingRenames(), pendingDelete("C:\\windows\\other.exe"));
}

TEST_F(CleanActions, ALinkIsRemovedOrBackedUpItselfAndItsTargetStaysAsItWas) {
    prepare();
    const fs::path outside = env.makeFolder("outside") / "precious.exe";
    writeHostFile(outside, "keep me");
    ::chmod(outside.c_str(), 0444);
    // Both links point at one read-only file outside the prefix. The first entry is cleaned
    // without a backup, the second with one.
    fs::create_symlink(outside, env.host("C:\\windows\\link1.exe"));
    fs::create_symlink(outside, env.host("C:\\windows\\link2.exe"));
    addEntry("One", {fileItem("C:\\windows\\link1.exe")});
    addEntry("Two", {fileItem("C:\\windows\\link2.exe")});

    cleaner().cleantrojan("One");
    options().backup = true;
    cleaner().cleantrojan("Two");

    EXPECT_FALSE(env.exists("C:\\windows\\link1.exe"));
    EXPECT_FALSE(env.exists("C:\\windows\\link2.exe"));
    // The backup is the link itself, moved, not a copy of the file it points at.
    EXPECT_TRUE(fs::is_symlink(env.host("C:\\windows\\link2.exe.vr3")));
    EXPECT_EQ(readHostFile(outside), "keep me");
    // The target's mode stays 0444, so the read-only clearing done before a removal did not reach
    // it through the link.
    EXPECT_EQ(fs::status(outside).permissions() & fs::perms::all, fs::perms(0444));
    EXPECT_TRUE(scanDialog().ProblemReport.empty());
}

TEST_F(CleanActions, AFileGoneAlreadyCountsAsRemoved) {
    // The same file found by two fingerprints gives its entry two removals of one path.
    prepare();
    env.writeFile("C:\\windows\\foo.exe", "MZ");
    addEntry("Foo", {fileItem("C:\\windows\\foo.exe"), fileItem("C:\\windows\\foo.exe")});
    cleaner().cleantrojan("Foo");
    EXPECT_FALSE(env.exists("C:\\windows\\foo.exe"));
    // The second removal finds nothing and counts as done: no problem and nothing scheduled for
    // restart.
    EXPECT_TRUE(scanDialog().ProblemReport.empty());
    EXPECT_TRUE(pendingRenames().empty());
}

// version picks the Windows family that prepare() sets up. wininit tells whether that family
// schedules restart removals in wininit.ini rather than in PendingFileRenameOperations.
struct RestartCase {
    const char* version;
    bool wininit;
};

class FileInUse : public CleanActions, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(FileInUse, IsRemovedAtRestartAndReportedAndStartupEntriesGoAnyway) {
    prepare(GetParam().version);
    // The run= entry names the file that will not be removable, to show that start-up entries are
    // cleared even so.
    env.writeIni("C:\\windows\\win.ini", "[windows]\nrun=C:\\locked\\trojan.exe\nload=\n");
    env.writeFile("C:\\locked\\trojan.exe", "MZ");
    Unchangeable locked(env.host("C:\\locked"));
    // Unchangeable locks the folder so the file in it cannot be removed; where the host cannot do
    // that, the test is skipped.
    if (!locked.ok()) GTEST_SKIP() << "cannot make a folder unchangeable here";
    addEntry("Trojan", {fileItem("C:\\locked\\trojan.exe")});

    cleaner().cleantrojan("Trojan");

    EXPECT_TRUE(env.exists("C:\\locked\\trojan.exe"));
    EXPECT_EQ(scanDialog().ProblemReport,
              (Lines{"Trojan", "C:\\locked\\trojan.exe", "PROBLEM: Could not remove file.",
                     "SOLUTION: Reboot to allow Windows to remove the file.", ""}));
    // run= is emptied and load= is kept; the file comes back with CRLF line ends.
    EXPECT_EQ(env.readFile("C:\\windows\\win.ini"), "[windows]\r\nrun=\r\nload=\r\n");
    if (GetParam().wininit) {
        // The family with wininit writes the removal as a rename to nul in a [rename] section and
        // leaves the registry list empty; the other family does the reverse.
        EXPECT_EQ(env.readFile("C:\\windows\\wininit.ini"),
                  "[rename]\r\nnul=C:\\locked\\trojan.exe\r\n");
        EXPECT_TRUE(pendingRenames().empty());
    } else {
        EXPECT_FALSE(env.exists("C:\\windows\\wininit.ini"));
        EXPECT_EQ(pendingRenames(), pendingDelete("C:\\locked\\trojan.exe"));
        expectRegistryFilesParse();
    }
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, FileInUse,
                         ::testing::Values(RestartCase{"win98", true}, RestartCase{"win7", false}));

// Wine loads its own programs from its installation, and from the folders of WINEDLLPATH: a
// find there is reported, and never removed, backed up, renamed or scheduled for removal.
TEST_F(CleanActions, AFileOfTheWineInstallationIsReportedAndLeftInPlace) {
    prepare();
    options().backup = true;
    const fs::path wine = env.makeFolder("winedlls");
    // WINEDLLPATH is process-wide, so its old value is kept and put back right after cleaning,
    // before the checks, to keep it from reaching later tests. A missing first folder in the list
    // must not stop the search of the second.
    const char* old = std::getenv("WINEDLLPATH");
    const std::string saved = old ? old : "";
    ::setenv("WINEDLLPATH", ("/nonexistent:" + wine.string()).c_str(), 1);
    writeHostFile(wine / "cmd.exe", "MZ wine");
    // windowsPath maps the host file to the path the prefix sees it under, and that path is used
    // as the trojan's.
    const std::string found = *platform::windowsPath(env.prefix(), wine / "cmd.exe");
    const std::string into = *platform::windowsPath(env.prefix(), wine / "a.exe");
    env.writeIni("C:\\windows\\win.ini", "[windows]\nrun=" + found + "\nload=\n");
    env.writeFile("C:\\windows\\a.exe", "MZ");
    // The items are a removal and a rename of the Wine file, plus a rename whose new name lies in
    // the Wine folder; all three are refused.
    addEntry("Trojan", {fileItem(found), renameItem(found, found + ".old"),
                        renameItem("C:\\windows\\a.exe", into)});

    cleaner().cleantrojan("Trojan");
    old ? ::setenv("WINEDLLPATH", saved.c_str(), 1) : ::unsetenv("WINEDLLPATH");

    EXPECT_EQ(readHostFile(wine / "cmd.exe"), "MZ wine");
    // Only cmd.exe is in the folder: no backup, no renamed copy and no a.exe.
    EXPECT_EQ(std::distance(fs::directory_iterator(wine), {}), 1);  // no backup, no new name
    EXPECT_TRUE(env.exists("C:\\windows\\a.exe"));
    const std::string what =
        "PROBLEM: File belongs to the Wine installation and was left in place.";
    const std::string solution =
        "SOLUTION: Reinstall Wine from the system's packages if the file was changed.";
    // Three blocks of five lines. The third names into, the destination of the refused rename, not
    // its source.
    EXPECT_EQ(scanDialog().ProblemReport,
              (Lines{"Trojan", found, what, solution, "", "Trojan", found, what, solution, "",
                     "Trojan", into, what, solution, ""}));
    EXPECT_TRUE(pendingRenames().empty());
    EXPECT_FALSE(env.exists("C:\\windows\\wininit.ini"));
    // Its start-up entries are the trojan's and go as always.
    EXPECT_EQ(env.readFile("C:\\windows\\win.ini"), "[windows]\r\nrun=\r\nload=\r\n");
}

TEST_F(CleanActions, RegistryValueNamingTheFileGoesFirstOnlyAndOnlyTextIsRead) {
    prepare();
    const std::string key = std::string(kRunKey);
    // Values of other types sit beside the matching strings: a DWORD, and a binary value whose
    // bytes spell the file name but are never read as text.
    env.setRegistryValue(RegRoot::CurrentUser, key, platform::RegValue::dword("Count", 7));
    platform::RegValue raw;
    raw.name = "Raw";
    raw.type = platform::kRegBinary;
    raw.data = "patch.exe";
    env.setRegistryValue(RegRoot::CurrentUser, key, raw);
    env.setRegistryString(RegRoot::CurrentUser, key, "Keep", "C:\\windows\\explorer.exe");
    // First matches without regard to case and with arguments after the file name. Second matches
    // too, yet only the first match goes.
    env.setRegistryString(RegRoot::CurrentUser, key, "First", "c:\\windows\\patch.exe /quiet");
    env.setRegistryString(RegRoot::CurrentUser, key, "Second", "C:\\WINDOWS\\PATCH.EXE");
    addEntry("Patch", {registryItem(2, RegRoot::CurrentUser, "PATCH.EXE", "\\" + key),
                       registryItem(2, RegRoot::CurrentUser, "PATCH.EXE", "\\Software\\None")});

    cleaner().cleantrojan("Patch");

    EXPECT_EQ(registry.valueNames(RegRoot::CurrentUser, key),
              (Lines{"Count", "Raw", "Keep", "Second"}));
    EXPECT_EQ(registry.readValue(RegRoot::CurrentUser, key, "Raw")->data, "patch.exe");
    EXPECT_TRUE(scanDialog().ProblemReport.empty());
    EXPECT_FALSE(registry.keyExists(RegRoot::CurrentUser, "Software\\None"));
    expectRegistryFilesParse();
}

TEST_F(CleanActions, RegistryKeyThatIsMissingIsNoFailureAndARootKeyIsNeverRemoved) {
    prepare();
    env.setRegistryString(RegRoot::ClassesRoot, ".txt", "", "txtfile");
    // An item with an empty key path names the root itself. It is refused and reported under the
    // root's name, and the root's contents stay.
    addEntry("Keys", {registryItem(3, RegRoot::LocalMachine, "\\Software\\Nothing"),
                      registryItem(3, RegRoot::ClassesRoot, "")});

    cleaner().cleantrojan("Keys");

    EXPECT_TRUE(registry.keyExists(RegRoot::ClassesRoot, ".txt"));
    EXPECT_EQ(scanDialog().ProblemReport,
              (Lines{"Keys", "HKEY_CLASSES_ROOT", "PROBLEM: Could not remove key.",
                     "SOLUTION: Check for and remove listed registry key manually.", ""}));
}

TEST_F(CleanActions, ADamagedRegistryFileIsReportedNeverPassedOverOrRewritten) {
    prepare();
    env.setRegistryString(RegRoot::CurrentUser, kRunKey, "Evil", "C:\\windows\\evil.exe");
    const auto userReg = env.root() / "user.reg";
    // 64 NULs at the end make user.reg unreadable; damaged keeps its bytes to show the file is not
    // rewritten.
    writeHostFile(userReg, readHostFile(userReg) + std::string(64, '\0'));  // cut short by a crash
    const std::string damaged = readHostFile(userReg);
    // Both HKEY_CURRENT_USER items are reported, since their keys are in the damaged user.reg. The
    // HKEY_LOCAL_MACHINE key is in system.reg, and a missing key is no failure, so it gets no
    // block.
    addEntry("Evil",
             {registryItem(2, RegRoot::CurrentUser, "EVIL.EXE", std::string("\\") + kRunKey),
              registryItem(3, RegRoot::CurrentUser, "\\Software\\Evil"),
              registryItem(3, RegRoot::LocalMachine, "\\Software\\Gone")});

    cleaner().cleantrojan("Evil");

    EXPECT_EQ(readHostFile(userReg), damaged);
    EXPECT_EQ(scanDialog().ProblemReport,
              (Lines{"Evil",
                     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\"
                     "EVIL.EXE",
                     "PROBLEM: Could not remove key data.",
                     "SOLUTION: Check for and remove listed registry data manually.", "", "Evil",
                     "HKEY_CURRENT_USER\\Software\\Evil", "PROBLEM: Could not remove key.",
                     "SOLUTION: Check for and remove listed registry key manually.", ""}));
}

TEST_F(CleanActions, DefaultValueIsSetOnlyOnAnExistingKey) {
    prepare();
    env.setRegistryString(RegRoot::ClassesRoot, "exefile\\shell\\open\\command", "", "bad.exe");
    // Three items of kind 6: a new default value for an existing key, one with empty text, and one
    // on a key that does not exist.
    addEntry("Assoc",
             {registryItem(6, RegRoot::ClassesRoot, "\"%1\" %*", "\\exefile\\shell\\open\\command"),
              registryItem(6, RegRoot::ClassesRoot, "", "\\exefile\\shell\\open\\command"),
              registryItem(6, RegRoot::CurrentUser, "x", "\\Software\\Gone")});

    cleaner().cleantrojan("Assoc");

    EXPECT_EQ(registry.readString(RegRoot::ClassesRoot, "exefile\\shell\\open\\command", ""),
              "\"%1\" %*");
    EXPECT_FALSE(registry.keyExists(RegRoot::CurrentUser, "Software\\Gone"));
    EXPECT_EQ(
        scanDialog().ProblemReport,
        (Lines{"Assoc", "HKEY_CURRENT_USER\\Software\\Gone\\x", "PROBLEM: Could not set value.",
               "SOLUTION: Check for and change the listed registry entry manually.", ""}));
    // Two header lines plus one line per item make 5.
    EXPECT_EQ(cleanLog().size(), 5u);  // the item with no text logs its line only
    expectRegistryFilesParse();
}

TEST_F(CleanActions, RegistryWritesRefusedWhileWineRunsAreReported) {
    prepare();
    env.setRegistryString(RegRoot::CurrentUser, kRunKey, "Evil", "C:\\evil.exe");
    env.setRegistryString(RegRoot::CurrentUser, "Software\\Evil", "x", "1");
    addEntry("Evil",
             {registryItem(2, RegRoot::CurrentUser, "evil.exe", std::string("\\") + kRunKey),
              registryItem(3, RegRoot::CurrentUser, "\\Software\\Evil"),
              registryItem(6, RegRoot::CurrentUser, "v", "\\Software\\Evil")});
    // RunningWineServer holds the prefix's lock while cleaning runs, so every registry write is
    // refused.
    RunningWineServer server(env.root());

    cleaner().cleantrojan("Evil");

    const Lines& report = scanDialog().ProblemReport;
    // Three items give three blocks of five lines; indices 2, 7 and 12 are each block's PROBLEM
    // line.
    ASSERT_EQ(report.size(), 15u);
    EXPECT_EQ(report[2], "PROBLEM: Could not remove key data.");
    EXPECT_EQ(report[6], "HKEY_CURRENT_USER\\Software\\Evil");
    EXPECT_EQ(report[7], "PROBLEM: Could not remove key.");
    EXPECT_EQ(report[12], "PROBLEM: Could not set value.");
    EXPECT_TRUE(registry.readValue(RegRoot::CurrentUser, kRunKey, "Evil"));
    EXPECT_TRUE(registry.keyExists(RegRoot::CurrentUser, "Software\\Evil"));
    // No Wine server process holds the prefix, only its lock: there is no Wine to hand the
    // changes to, and the log says so.
    bool said = false;
    for (const std::string& line : logLines()) {
        said = said || (line.find("its Wine cannot be run (no process of the Wine server that "
                                  "holds the prefix was found)") != std::string::npos);
    }
    EXPECT_TRUE(said);
}

TEST_F(CleanActions, RenameClearsReadOnlyAndNeverReplacesAnExistingFile) {
    prepare();
    // The source is read-only; the rename must get past that, and the renamed file is left
    // writable.
    const fs::path from = env.writeFile("C:\\windows\\regedit.com", "real regedit");
    ::chmod(from.c_str(), 0444);
    env.writeFile("C:\\windows\\a.exe", "a");
    env.writeFile("C:\\windows\\b.exe", "b");
    // The second rename's source does not exist, which is neither a failure nor a block. The third
    // rename's new name is taken, so it is refused and both files keep their contents.
    addEntry("Ren", {renameItem("C:\\windows\\regedit.com", "C:\\windows\\regedit.exe"),
                     renameItem("C:\\windows\\missing.exe", "C:\\windows\\x.exe"),
                     renameItem("C:\\windows\\a.exe", "C:\\windows\\b.exe")});

    cleaner().cleantrojan("Ren");

    EXPECT_FALSE(env.exists("C:\\windows\\regedit.com"));
    EXPECT_EQ(env.readFile("C:\\windows\\regedit.exe"), "real regedit");
    EXPECT_NE(
        fs::status(env.host("C:\\windows\\regedit.exe")).permissions() & fs::perms::owner_write,
        fs::perms::none);
    EXPECT_EQ(env.readFile("C:\\windows\\a.exe"), "a");
    EXPECT_EQ(env.readFile("C:\\windows\\b.exe"), "b");
    EXPECT_EQ(
        scanDialog().ProblemReport,
        (Lines{"Ren", "C:\\windows\\a.exe to C:\\windows\\b.exe", "PROBLEM: Could not rename file.",
               "SOLUTION: Check for and rename listed file.", ""}));
    // Every try would meet the taken name again: the run is done with, the dry run said so.
    EXPECT_TRUE(cleaner().unfinishedRuns().empty());
    env.writeFile("C:\\windows\\a.exe", "a");
    auto& again = addEntry("Ren2", {renameItem("C:\\windows\\a.exe", "C:\\windows\\b.exe")});
    // plannedChanges gives the dry-run lines for one entry without changing anything, and it sees
    // the taken name ahead of time.
    const std::vector<std::string> planned = cleaner().plannedChanges(again);
    EXPECT_EQ(planned, (Lines{"Rename C:\\windows\\a.exe to C:\\windows\\b.exe (will fail: "
                              "C:\\windows\\b.exe exists already)"}));
}

TEST_F(CleanActions, NetworkEntryRemovesFilesOnlyAndReportsTheRegistry) {
    prepare();
    const std::string run = "C:\\net\\worm.exe";
    env.writeIni("C:\\windows\\win.ini", "[windows]\nrun=" + run + "\n");
    env.writeFile(run, "MZ");
    env.writeFile("C:\\net\\old.exe", "old");
    env.setRegistryString(RegRoot::CurrentUser, "Software\\Worm", "x", "1");
    // The last argument marks the entry as a network one. Only its file items are carried out;
    // registry items are reported and skipped, and the rename is neither done nor logged.
    addEntry("Worm",
             {fileItem(run), registryItem(2, RegRoot::CurrentUser, "worm.exe", "\\Software\\Run"),
              registryItem(3, RegRoot::CurrentUser, "\\Software\\Worm"),
              renameItem("C:\\net\\old.exe", "C:\\net\\new.exe"),
              registryItem(6, RegRoot::LocalMachine, "v", "\\Software\\Key"),
              fileItem("C:\\net")},  // a folder: not a file it can remove
             true);

    cleaner().cleantrojan("Worm");

    // Each file item logs a Remote File line and a Finished line, even the folder that could not
    // be removed.
    EXPECT_EQ(cleanLog(),
              (Lines{"Cleaning Worm", "CLEAN: Cleaning Worm", "CLEAN: Cleaning ID = 1, Remote File",
                     "CLEAN: Cleaning ID = 1, Finished",
                     "CLEAN: Cleaning ID = 2, Remote Registry - Aborted",
                     "CLEAN: Cleaning ID = 3, Remote Registry - Aborted",
                     "CLEAN: Cleaning ID = 6, Remote Registry - Aborted",
                     "CLEAN: Cleaning ID = 1, Remote File", "CLEAN: Cleaning ID = 1, Finished"}));
    const std::string remote = "PROBLEM: Cannot fix remote registries.";
    EXPECT_EQ(scanDialog().ProblemReport,
              (Lines{"Worm",
                     "HKEY_CURRENT_USER\\Software\\Run\\worm.exe",
                     remote,
                     "SOLUTION: Check for and remove listed registry entry manually on the "
                     "remote machine.",
                     "",
                     "Worm",
                     "HKEY_CURRENT_USER\\Software\\Worm",
                     remote,
                     "SOLUTION: Check for and remove listed registry entry manually on the "
                     "remote machine.",
                     "",
                     "Worm",
                     "HKEY_LOCAL_MACHINE\\Software\\Key\\v",
                     remote,
                     "SOLUTION: Check for and change the listed registry entry manually on the "
                     "remote machine.",
                     "",
                     "Worm",
                     "C:\\net",
                     "PROBLEM: Could not remove remote file.",
                     "SOLUTION: Remove the file manually on the remote computer.",
                     ""}));
    EXPECT_FALSE(env.exists(run));
    EXPECT_TRUE(env.exists("C:\\net\\old.exe"));
    EXPECT_TRUE(registry.keyExists(RegRoot::CurrentUser, "Software\\Worm"));
    // The win.ini run= entry stays, because a network entry leaves the local start-up entries
    // alone.
    EXPECT_EQ(env.readFile("C:\\windows\\win.ini"), "[windows]\r\nrun=" + run + "\r\n");
    EXPECT_FALSE(env.exists("C:\\windows\\wininit.ini"));
    EXPECT_TRUE(pendingRenames().empty());
}

// When problems.log cannot be written, what was not cleaned is printed, never lost.
TEST_F(CleanActions, AProblemReportThatCannotBeSavedIsPrintedAndShownInTheDetails) {
    prepare();
    // A folder in problems.log's place makes saving it fail with EISDIR, which the log quotes as
    // Is a directory.
    fs::create_directories(env.host("C:\\Program Files\\Velmora\\problems.log"));
    addEntry("alpha", {registryItem(3, RegRoot::CurrentUser, "\\Software\\A")}, true);
    // quiet is set before Clean All, yet the unsaved report is still shown as a message with \n
    // line ends, while the details text uses \r\n.
    options().quiet = true;
    scanCommands().cleanallbtnClick();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0],
              "The problem report could not be saved to C:\\Program "
              "Files\\Velmora\\problems.log:\nalpha\nHKEY_CURRENT_USER\\Software\\A\n"
              "PROBLEM: Cannot fix remote registries.\n"
              "SOLUTION: Check for and remove listed registry entry manually on the remote "
              "machine.\n\n");
    const Lines log = cleanLog();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Could not save the problem report to C:\\Program "
                        "Files\\Velmora\\problems.log: Is a directory"),
              log.end());
    EXPECT_NE(
        scanCommands().detailsText().find("The problem report could not be saved:\r\nalpha\r\n"),
        std::string::npos);
}

// A clean run changes the registry in one batch; a key that is gone already (the same
// instruction twice) is done, not a problem.
TEST_F(CleanActions, ACleanRunChangesTheRegistryInOneBatch) {
    prepare();
    env.setRegistryString(RegRoot::LocalMachine, kRunKey, "evil", "C:\\windows\\evil.exe");
    env.setRegistryString(RegRoot::LocalMachine, "Software\\Evil", "x", "1");
    env.setRegistryString(RegRoot::LocalMachine, "Software\\Evil2", "x", "1");
    env.writeFile("C:\\windows\\evil.exe", "MZ");
    // The value item's key here has no leading backslash, unlike the others, and the value is
    // still expected gone. Software\Evil appears twice: the second removal finds it gone and
    // counts as done.
    addEntry("Evil", {fileItem("C:\\windows\\evil.exe"),
                      registryItem(2, RegRoot::LocalMachine, "evil.exe", kRunKey),
                      registryItem(3, RegRoot::LocalMachine, "\\Software\\Evil"),
                      registryItem(3, RegRoot::LocalMachine, "\\Software\\Evil")});
    addEntry("Evil2", {registryItem(3, RegRoot::LocalMachine, "\\Software\\Evil2")});
    // Each registry file is replaced whole by a rename: count the renames onto each. The new
    // files made between them keep the kernel from merging two renames into one event.
    const int changes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(changes, 0);
    ASSERT_GE(::inotify_add_watch(changes, env.root().c_str(), IN_MOVED_TO | IN_CREATE), 0);
    scanCommands().cleanallbtnClick();
    std::map<std::string, int> written;
    alignas(inotify_event) char buffer[4096];
    // Events are packed back to back, each one the header plus len bytes of name. len is zero only
    // for events on the watched folder itself, which carry no name.
    for (ssize_t n; (n = ::read(changes, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && (event->mask & IN_MOVED_TO)) ++written[event->name];
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(changes);
    // Only HKEY_LOCAL_MACHINE changed: system.reg once, user.reg not at all.
    EXPECT_EQ(written["system.reg"], 1) << ::testing::PrintToString(written);
    EXPECT_EQ(written["user.reg"], 0);
    EXPECT_TRUE(scanDialog().ProblemReport.empty());
    EXPECT_FALSE(registry.readValue(RegRoot::LocalMachine, kRunKey, "evil"));
    EXPECT_FALSE(registry.keyExists(RegRoot::LocalMachine, "Software\\Evil"));
    EXPECT_FALSE(registry.keyExists(RegRoot::LocalMachine, "Software\\Evil2"));
    EXPECT_TRUE(registry.keyExists(RegRoot::LocalMachine, kRunKey));
    // The batch is closed once Clean All returns.
    EXPECT_FALSE(registry.inBatch());
    expectRegistryFilesParse();
}

TEST_F(CleanActions, CleanAllSkipsTheCleanedAndSavesScanThenCleaningProblems) {
    prepare();
    // answer false declines the offer, made at the end, to view the problem log.
    ui.answer = false;
    // Scanning a file that is not there records a scan problem, which the saved log lists before
    // the cleaning problems.
    engine().scanNamed("C:\\windows\\unreadable.exe", false);  // a file the scan cannot open
    env.writeFile("C:\\windows\\beta.exe", "MZ");
    addEntry("Beta", {fileItem("C:\\windows\\beta.exe")});
    addEntry("alpha", {registryItem(3, RegRoot::CurrentUser, "\\Software\\A")}, true);
    addEntry("Gamma", {});
    // Gamma is cleaned beforehand, so Clean All skips it and shows its message once.
    cleaner().cleantrojan("Gamma");

    scanCommands().cleanallbtnClick();

    EXPECT_EQ(ui.messages, Lines{"This trojan has already been cleaned."});
    EXPECT_FALSE(env.exists("C:\\windows\\beta.exe"));
    const Lines log = cleanLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "CLEAN: Cleaning alpha"), log.end());
    // alpha, added after Beta, is still cleaned before it.
    EXPECT_LT(std::find(log.begin(), log.end(), "CLEAN: Cleaning alpha"),
              std::find(log.begin(), log.end(), "CLEAN: Cleaning Beta"));
    EXPECT_EQ(ui.questions, Lines{"There were problems detecting during cleaning, do you wish "
                                  "to view the problem log?"});
    // The scan's block has no entry-name line, so it has four lines; the cleaning block has five.
    EXPECT_EQ(env.readFile("C:\\Program Files\\Velmora\\problems.log"),
              "C:\\windows\\unreadable.exe\r\n"
              "PROBLEM: Could not scan this file.\r\n"
              "SOLUTION: Inspect the file manually or ask for help.\r\n"
              "\r\n"
              "alpha\r\n"
              "HKEY_CURRENT_USER\\Software\\A\r\n"
              "PROBLEM: Cannot fix remote registries.\r\n"
              "SOLUTION: Check for and remove listed registry entry manually on the remote "
              "machine.\r\n"
              "\r\n");
}

// The dry run lists names and data that others chose: printed on a terminal, a control
// character in them would act (clear the screen) instead of showing.
TEST_F(CleanActions, TheDryRunShowsControlCharactersInNamesAndDataAsEscapes) {
    prepare();
    // The names mix an escape sequence that clears a terminal with non-ASCII bytes, and the
    // value's data also ends in a carriage return and line feed.
    const std::string file = "C:\\windows\\e\x1b[2J\xc2\x9bH.exe";
    env.writeFile(file, "MZ");
    env.setRegistryString(RegRoot::CurrentUser, kRunKey, "v\x1b[2J\x9b", file + " \r\n");
    addEntry("Esc\x1b[2J",
             {fileItem(file), registryItem(2, RegRoot::CurrentUser, "e\x1b[2J\xc2\x9bH.exe",
                                           "\\" + std::string(kRunKey))});

    const std::string text = cleaner().dryRunText();

    // A line equal to its escaped form has no control character left in it.
    for (const std::string& line : platform::splitLines(text))
        EXPECT_EQ(escapeControls(line), line);
    EXPECT_NE(text.find("\n  Remove file C:\\windows\\e\\x1b[2J\\xc2\\x9bH.exe\n"),
              std::string::npos)
        << text;
    // Each such byte is shown as \x and two hex digits. The value name's single 0x9b byte is shown
    // as \xc2\x9b, and the data's CR LF as \x0d\x0a.
    EXPECT_NE(text.find("\\Run\\v\\x1b[2J\\xc2\\x9b = \"C:\\windows\\e\\x1b[2J\\xc2\\x9bH.exe "
                        "\\x0d\\x0a\""),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace velmora::test
