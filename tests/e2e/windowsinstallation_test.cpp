// SPDX-License-Identifier: GPL-3.0-or-later
// The velmora program on a Windows installation laid out in a temporary folder, as a mounted
// partition shows it: its files and its registry hives are cleaned from Linux.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "support/cleanfixture.h"
#include "support/runprogram.h"
#include "support/testdatabase.h"
#include "support/testhive.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Its bytes are what the "Trojan.Rescue" entry fingerprints.
const std::string kTrojan = "MZ\x90 a trojan that starts with Windows, for the rescue tests";
constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The SOFTWARE hive's root is the machine's Software key, so paths inside it leave out
// "Software\". NTUSER.DAT paths keep it, as `kRun` does.
constexpr const char* kHiveRun = "Microsoft\\Windows\\CurrentVersion\\Run";
// `Select\Current` is set to 1 in the constructor, which points at this numbered control set.
constexpr const char* kSessionManager = "ControlSet001\\Control\\Session Manager";

using Tree = std::map<std::string, std::string>;

// Every file below `root` with its content.
Tree snapshot(const fs::path& root) {
    // Records regular files and their bytes only, unlike `treeOf`: modes and times are not
    // compared here.
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            tree[fs::relative(entry.path(), root).string()] = readHostFile(entry.path());
    }
    return tree;
}

// The files whose content differs, and those only one tree has ("+NAME", "-NAME").
std::vector<std::string> differences(const Tree& before, const Tree& after) {
    // Lists changed and removed names first, in the order of `before`, then added ones. Each set
    // of names is sorted, since both maps sort their keys.
    std::vector<std::string> names;
    for (const auto& [name, content] : before) {
        auto it = after.find(name);
        if (it == after.end()) {
            names.push_back("-" + name);
        } else if (it->second != content) {
            names.push_back(name);
        }
    }
    for (const auto& [name, content] : after) {
        if (!before.count(name)) names.push_back("+" + name);
    }
    return names;
}

class WindowsRunTest : public PrefixTest {
  protected:
    // Lays out a folder with the three hives, two ini files and the trojan under "Program Files".
    // Only one user folder holds a hive, so the run can pick that user without being asked. The
    // per-user Run value uses `%ProgramFiles%` and upper case, and the test expects it removed all
    // the same.
    WindowsRunTest() : win(env.makeFolder("win")) {
        software = win / "Windows/System32/config/SOFTWARE";
        system = win / "Windows/System32/config/SYSTEM";
        ntuser = win / "Users/alice/NTUSER.DAT";
        for (const fs::path& hive : {software, system, ntuser}) writeEmptyHive(hive);
        setHiveValue(software, "Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", 1,
                     hiveText("6.1"));
        setHiveValue(software, kHiveRun, "Good", 1, hiveText("C:\\Windows\\good.exe"));
        setHiveValue(software, kHiveRun, "EvilRun", 1,
                     hiveText("\"C:\\Program Files\\Evil\\evil.exe\" -start"));
        setHiveValue(software, "EvilCorp\\Agent\\Config", "Server", 1, hiveText("evil.example"));
        setHiveValue(software, "EvilCorp", "Installed", 4, hiveDword(1));
        setHiveValue(ntuser, kRun, "EvilUser", 2, hiveText("%ProgramFiles%\\Evil\\EVIL.EXE"));
        setHiveValue(system, "Select", "Current", 4, hiveDword(1));
        addHiveKey(system, kSessionManager);
        writeHostFile(win / "Windows/win.ini", "; for 16-bit app support\r\n[fonts]\r\n");
        writeHostFile(win / "Windows/system.ini", "; for 16-bit app support\r\n[drivers]\r\n");
        writeHostFile(win / "Program Files/Evil/evil.exe", kTrojan);
        fs::create_directories(win / "Users/Public");
        writeTrojanDatabase(
            env.host("C:\\Program Files\\Velmora\\velmora.vdb"),
            {{"Trojan.Rescue",
              {fingerprintOf(kTrojan)},
              {"1,evil.exe", std::string("2,evil.exe,HKLM\\") + kRun,
               std::string("2,evil.exe,HKCU\\") + kRun, "3,HKLM\\Software\\EvilCorp"}}});
    }

    ProgramRun velmora(const std::vector<std::string>& args) {
        return runProgram("velmora", withInstallation(args), {"VELMORA_PREFIX=", "LC_ALL=C"});
    }
    // Every run names both the test prefix and the installation folder, ahead of the caller's own
    // arguments.
    std::vector<std::string> withInstallation(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--prefix", env.root().string(), "--windows", win.string()});
        return args;
    }
    // Reads a hive through the host's hivexget, with the value name left off when empty. The tests
    // expect a non-zero exit when the key is not there.
    static ProgramRun hivexget(const fs::path& hive, const std::string& key,
                               const std::string& value = {}) {
        std::vector<std::string> args{hive.string(), key};
        if (!value.empty()) args.push_back(value);
        return runHostProgram("/usr/bin/hivexget", args);
    }
    // Appends to the full file name, so `SOFTWARE` gives `SOFTWARE.velmora-backup`. The path is
    // taken by value, so the caller's path is left as it was.
    static fs::path backupOf(fs::path hive) { return hive += ".velmora-backup"; }
    // Gives an empty string when no problem was ever reported, so `HasSubstr` checks fail rather
    // than throw.
    std::string problemsLog() const {
        return env.exists("C:\\Program Files\\Velmora\\problems.log")
                   ? env.readFile("C:\\Program Files\\Velmora\\problems.log")
                   : std::string();
    }

    // `win` is declared first, so it is set in the initializer list before the body builds the
    // three hive paths from it.
    fs::path win, software, system, ntuser;
};

TEST_F(WindowsRunTest, AQuietCleanRemovesTheTrojanFromTheFilesAndTheHives) {
    const Tree before = snapshot(win);
    const ProgramRun run = velmora({"-x", "-c", "--drives", "C"});
    // The run must see the installation as drive C: and skip the memory scan. The expected lines
    // also show the user found in the folder tree.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_THAT(run.output,
                HasSubstr("Windows installation: " + win.string() + " is drive C:, user alice"));
    EXPECT_THAT(run.output, HasSubstr("System Directory: C:\\Windows\\System32\\"));
    EXPECT_THAT(run.output, HasSubstr("Memory scan skipped"));
    EXPECT_THAT(run.output, HasSubstr("C:\\Program Files\\Evil\\evil.exe"));

    EXPECT_FALSE(fs::exists(win / "Program Files/Evil/evil.exe"));
    const ProgramRun machineRun = hivexget(software, kHiveRun);
    EXPECT_EQ(machineRun.exitCode, 0) << machineRun.output;
    EXPECT_THAT(machineRun.output, HasSubstr("\"Good\"="));
    EXPECT_THAT(machineRun.output, Not(HasSubstr("EvilRun")));
    const ProgramRun userRun = hivexget(ntuser, kRun);
    EXPECT_EQ(userRun.exitCode, 0) << userRun.output;
    EXPECT_THAT(userRun.output, Not(HasSubstr("EvilUser")));
    EXPECT_NE(hivexget(software, "EvilCorp").exitCode, 0);
    // A value that no action touches must read back unchanged after the hive has been rewritten.
    EXPECT_EQ(hivexget(software, "Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion").output,
              "6.1\n");

    // The backups are the hives as they were; nothing else of Velmora's is on the partition:
    // its log and problem report stay on the Linux side.
    EXPECT_EQ(readHostFile(backupOf(software)), before.at("Windows/System32/config/SOFTWARE"));
    EXPECT_EQ(readHostFile(backupOf(ntuser)), before.at("Users/alice/NTUSER.DAT"));
    // Exactly five differences: the removed file, the two rewritten hives and their new backups.
    // SYSTEM is neither changed nor backed up, and no log is written into the installation.
    EXPECT_THAT(differences(before, snapshot(win)),
                ::testing::UnorderedElementsAre(
                    "-Program Files/Evil/evil.exe", "Windows/System32/config/SOFTWARE",
                    "+Windows/System32/config/SOFTWARE.velmora-backup", "Users/alice/NTUSER.DAT",
                    "+Users/alice/NTUSER.DAT.velmora-backup"));
    EXPECT_THAT(env.readFile("C:\\Program Files\\Velmora\\logfile.txt"),
                HasSubstr("CLEAN: Cleaning Trojan.Rescue"));
}

TEST_F(WindowsRunTest, AFileThatCannotBeRemovedIsLeftToWindowsAtItsNextStart) {
    writeHostFile(win / "Windows/Temp/locked/evil.exe", kTrojan);
    const std::string systemBefore = readHostFile(system);
    // Nothing can be removed from the locked folder while the test runs.
    Unchangeable locked(win / "Windows/Temp/locked");
    if (!locked.ok()) GTEST_SKIP() << "cannot make a folder unchangeable here";

    const ProgramRun run = velmora({"-x", "-c", "--drives", "C"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(fs::exists(win / "Windows/Temp/locked/evil.exe"));
    EXPECT_EQ(hiveValue(system, kSessionManager, "PendingFileRenameOperations"),
              (HiveValue{7, hiveMultiText({"\\??\\C:\\Windows\\Temp\\locked\\evil.exe", ""})}));
    const ProgramRun pending = hivexget(system, kSessionManager, "PendingFileRenameOperations");
    EXPECT_THAT(pending.output, HasSubstr("\\??\\C:\\Windows\\Temp\\locked\\evil.exe"));
    EXPECT_EQ(readHostFile(backupOf(system)), systemBefore);
    EXPECT_THAT(problemsLog(), HasSubstr("C:\\Windows\\Temp\\locked\\evil.exe\r\nPROBLEM: Could "
                                         "not remove file.\r\nSOLUTION: Reboot to allow Windows"));
}

// A hive cannot take back a value over its largest cell: what holds one is not removed but
// reported, every try would meet it again, so the run is done with and can be restored.
TEST_F(WindowsRunTest, WhatCouldNotBePutBackIsReportedAndTheRunEnds) {
    // Both values are 20000 bytes, over the 16344 limit that the dry-run message names. "Blob"
    // sits below the key the database deletes, and "Big" sits beside "EvilRun" in the Run key.
    setHiveValue(software, "EvilCorp\\Agent", "Blob", 3, std::string(20000, 'x'));
    setHiveValue(software, kHiveRun, "Big", 3, std::string(20000, 'y'));
    // The dry run must warn in advance that deleting the key will fail.
    const ProgramRun dry = velmora({"-x", "-n", "-c", "--drives", "C"});
    EXPECT_THAT(dry.output, HasSubstr("Delete key HKEY_LOCAL_MACHINE\\Software\\EvilCorp with its "
                                      "subkeys (will fail: it holds a value larger than 16344"));

    const ProgramRun run = velmora({"-x", "-c", "--drives", "C"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_FALSE(fs::exists(win / "Program Files/Evil/evil.exe"));
    EXPECT_EQ(hivexget(software, "EvilCorp\\Agent", "Blob").exitCode, 0);
    // The Run key holds "Big", so "EvilRun" is expected to stay and be reported, while the file
    // itself is still removed.
    EXPECT_THAT(hivexget(software, kHiveRun).output, HasSubstr("EvilRun"));
    EXPECT_THAT(problemsLog(), HasSubstr("HKEY_LOCAL_MACHINE\\Software\\EvilCorp\r\n"
                                         "PROBLEM: Could not remove key."));
    EXPECT_THAT(run.output, HasSubstr("could not be written back into the hive"));
    // The run must be recorded as done, not unfinished, so that `--restore` accepts it and puts
    // the file back.
    EXPECT_THAT(velmora({"--list-undo"}).output, Not(HasSubstr("unfinished")));

    const ProgramRun restore = velmora({"--restore"});
    EXPECT_EQ(restore.exitCode, 0) << restore.output;
    EXPECT_EQ(readHostFile(win / "Program Files/Evil/evil.exe"), kTrojan);
}

TEST_F(WindowsRunTest, AHibernatedWindowsIsScannedButNothingChanges) {
    // A `hiberfil.sys` of 4096 bytes that starts with "HIBR" is all the test needs for the
    // installation to count as hibernated.
    writeHostFile(win / "hiberfil.sys", "HIBR" + std::string(4092, '\0'));
    const Tree before = snapshot(win);
    const ProgramRun run = velmora({"-x", "-c", "--drives", "C"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_THAT(run.output, HasSubstr("The Windows installation is scanned but nothing on it is "
                                      "changed: its Windows is hibernated"));
    EXPECT_THAT(run.output, HasSubstr("CLEAN: Not cleaning Trojan.Rescue"));
    EXPECT_THAT(differences(before, snapshot(win)), ::testing::IsEmpty());
    EXPECT_THAT(problemsLog(), HasSubstr("PROBLEM: Not cleaned: its Windows is hibernated"));
}

TEST_F(WindowsRunTest, AReadOnlyMountIsScannedButNothingChanges) {
    // A read-only bind mount of the tree in a mount namespace of the run's own.
    const std::string mountThenRun = "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"";
    // A trial with `true` in place of velmora shows whether this host allows a private mount
    // namespace at all.
    if (runHostProgram("/usr/bin/unshare", {"-m", "sh", "-c", mountThenRun, win.string(), "true"})
            .exitCode != 0)
        GTEST_SKIP() << "cannot mount in a namespace of its own here";
    const Tree before = snapshot(win);
    std::vector<std::string> args{
        "-m", "sh", "-c", mountThenRun, win.string(), std::string(VELMORA_BINARY_DIR) + "/velmora"};
    for (const std::string& arg : withInstallation({"-x", "-c", "--drives", "C"}))
        args.push_back(arg);
    const ProgramRun run =
        runHostProgram("/usr/bin/unshare", args, {"VELMORA_PREFIX=", "LC_ALL=C"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_THAT(run.output, HasSubstr("nothing on it is changed: the partition is mounted "
                                      "read-only."));
    // Scanning still happens, and cleaner records are built, but the tree must be left unchanged.
    EXPECT_THAT(run.output, HasSubstr("Constructing Cleaner Record for "));
    EXPECT_THAT(differences(before, snapshot(win)), ::testing::IsEmpty());
    EXPECT_THAT(problemsLog(),
                HasSubstr("PROBLEM: Not cleaned: the partition is mounted read-only.\r\n"
                          "SOLUTION: Mount the partition read-write and scan again."));
}

TEST_F(WindowsRunTest, SeveralUsersAskForAChoice) {
    // A second user hive makes the choice ambiguous: without `--user` the run exits with 2 and
    // names both users. "BOB" then selects `bob` regardless of case.
    writeEmptyHive(win / "Users/bob/NTUSER.DAT");
    const ProgramRun run = velmora({"-x", "--drives", "C"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.output, HasSubstr("several users: alice, bob; choose one with --user NAME"));
    const ProgramRun chosen = velmora({"-x", "--user", "BOB", "--drives", "C"});
    EXPECT_EQ(chosen.exitCode, 1) << chosen.output;
    EXPECT_THAT(chosen.output, HasSubstr("user bob"));
}

}  // namespace
}  // namespace velmora::test
