// SPDX-License-Identifier: GPL-3.0-or-later
// Undo and dry run with the velmora program: a clean run put back with --restore, a file
// changed since the clean kept, a dry run that changes nothing and lists what the clean then
// does, and a record that cannot be written stopping the clean.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "clean/undorecord.h"
#include "registry/registry.h"
#include "support/cleanfixture.h"
#include "support/registrydump.h"
#include "support/runprogram.h"
#include "support/testdatabase.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using platform::RegRoot;
using ::testing::HasSubstr;
using ::testing::Not;

// Relative to the hive root: the `setRegistryString` and `Registry` calls take the root as a
// separate argument.
constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The contents of these two files are what the database fingerprints, so changing them changes
// what the scan finds.
const std::string kEvil = "MZ undo test trojan 7d21";
const std::string kStuck = "MZ undo test trojan held in place 7d22";
// Besides clearing `VELMORA_PREFIX` and fixing the locale, `WINEDEBUG=-all` is passed to each run.
const std::vector<std::string> kEnv = {"VELMORA_PREFIX=", "LC_ALL=C", "WINEDEBUG=-all"};

// Every file below `root` with its bytes, mode and modification time; links with their
// target. The program folder (its log and records) is left out.
std::map<std::string, std::string> treeOf(const fs::path& root) {
    // Each entry records the mode from `lstat`, so links are described themselves and not their
    // targets. Regular files also get their modification time to the nanosecond and their bytes,
    // so a restore that rewrites the right bytes with a new time still shows as a difference.
    // Folders record only their mode.
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        if (rel.starts_with("drive_c/Program Files/Velmora")) {
            // Skips the program folder and all it holds, since the clean and the restore write
            // logs and records there.
            it.disable_recursion_pending();
            continue;
        }
        // Registry files are compared after load; locks are Velmora's, not the prefix's.
        if (rel.ends_with(".reg") || rel.ends_with(".lock")) continue;
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        std::string text = std::to_string(st.st_mode);
        if (S_ISLNK(st.st_mode)) {
            text += " -> " + fs::read_symlink(it->path()).string();
        } else if (S_ISREG(st.st_mode)) {
            text += " " + std::to_string(st.st_mtim.tv_sec) + "." +
                    std::to_string(st.st_mtim.tv_nsec) + " " + readHostFile(it->path());
        }
        tree[rel] = text;
    }
    return tree;
}

// D: is a host folder holding `u/evil.exe` with mode 0750 and `locked/stuck.exe`. The mode is
// checked after a restore through `treeOf`. The registry, the three text files and `evil.dat` are
// set up so that a clean has something of each kind to change.
class UndoRun : public PrefixTest {
  protected:
    fs::path d;

    void SetUp() override {
        d = env.base() / "d";
        fs::create_directories(d / "locked");
        env.mapDriveTo('d', d);
        env.setWindowsVersion("win7");
        writeHostFile(d / "u" / "evil.exe", kEvil);
        ::chmod((d / "u" / "evil.exe").c_str(), 0750);
        writeHostFile(d / "locked" / "stuck.exe", kStuck);
        // "Undoer" carries several actions on top of its fingerprint. "Stuck" only matches the
        // file in `locked`, which some tests make unchangeable.
        writeTrojanDatabase(env.host("C:\\Program Files\\Velmora\\velmora.vdb"),
                            {{"Undoer",
                              {fingerprintOf(kEvil)},
                              {"1,x", std::string("2,x,HKCU\\") + kRun, "3,HKCU\\Software\\Undoer",
                               "6,\"%1\" %*,HKCR\\exefile\\shell\\open\\command",
                               "5,C:\\windows\\evil.dat,C:\\windows\\evil.dat.off"}},
                             {"Stuck", {fingerprintOf(kStuck)}, {"1,x"}}});
        env.setRegistryString(RegRoot::CurrentUser, kRun, "evil", "D:\\u\\evil.exe -q");
        env.setRegistryString(RegRoot::CurrentUser, kRun, "good", "C:\\good.exe");
        env.setRegistryString(RegRoot::CurrentUser, "Software\\Undoer", "a", "1");
        env.setRegistryValue(RegRoot::CurrentUser, "Software\\Undoer\\Sub",
                             platform::RegValue::dword("n", 7));
        env.setRegistryString(RegRoot::ClassesRoot, "exefile\\shell\\open\\command", "",
                              "D:\\u\\evil.exe \"%1\" %*");
        env.writeFile("C:\\windows\\evil.dat", "config");
        env.writeIni("C:\\windows\\win.ini", "[windows]\nrun=evil.exe\nload=\n");
        env.writeIni("C:\\windows\\system.ini", "[boot]\nshell=explorer.exe evil.exe\n");
        env.writeFile("C:\\autoexec.bat", "@echo off\r\nC:\\evil.exe /q\r\n");
        // A first run stores the settings, which a clean does not undo.
        velmora({"-x", env.makeFolder("empty").string()});
    }

    ProgramRun velmora(std::vector<std::string> args) {
        args.insert(args.begin(), {"--prefix", env.root().string()});
        return runProgram("velmora", args, kEnv);
    }
    // The registry files are compared as dumps rather than as bytes, next to the file tree; the
    // defaulted `==` compares all three parts.
    struct Snapshot {
        std::string user, system;
        std::map<std::string, std::string> tree;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() {
        return {registryDump(env.root() / "user.reg"), registryDump(env.root() / "system.reg"),
                treeOf(env.root())};
    }
    // Returns the last undo record in name order, or an empty path when the Undo folder holds
    // none.
    fs::path latestRecord() {
        std::vector<fs::path> records;
        for (const auto& e : fs::directory_iterator(env.host("C:\\Program Files\\Velmora\\Undo")))
            records.push_back(e.path());
        std::sort(records.begin(), records.end());
        return records.empty() ? fs::path() : records.back();
    }
};

TEST_F(UndoRun, RestorePutsTheWholeCleanBack) {
    // The snapshot is taken after SetUp's first run, so stored settings are part of "before".
    const Snapshot before = snapshot();
    ProgramRun clean;
    {
        // Only for the duration of the clean, `stuck.exe` cannot be removed, which leads to the
        // one removal left for restart. The lock ends with the block, before the restore runs.
        Unchangeable locked(d / "locked");
        if (!locked.ok()) GTEST_SKIP() << "cannot make a folder unchangeable here";
        clean = velmora({"-x", "-c", d.string()});
    }
    ASSERT_EQ(clean.exitCode, 1) << clean.output;  // trojans were found
    EXPECT_THAT(clean.output, HasSubstr("CLEAN: Undo record C:\\Program Files\\Velmora\\Undo\\"));
    EXPECT_FALSE(fs::exists(d / "u" / "evil.exe"));
    EXPECT_FALSE(env.exists("C:\\windows\\evil.dat"));
    EXPECT_EQ(env.readFile("C:\\autoexec.bat"), "@echo off\r\n");
    platform::Registry registry(env.prefix());
    EXPECT_FALSE(registry.keyExists(RegRoot::CurrentUser, "Software\\Undoer"));
    EXPECT_TRUE(registry.readValue(RegRoot::LocalMachine,
                                   "System\\CurrentControlSet\\Control\\Session Manager",
                                   "PendingFileRenameOperations"));

    // The listing counts each kind of change in the record. The "1 removals at restart" is the
    // locked `stuck.exe`.
    const ProgramRun list = velmora({"--list-undo"});
    EXPECT_THAT(list.output, HasSubstr("Undoer"));
    EXPECT_THAT(list.output, HasSubstr("Stuck"));
    EXPECT_THAT(list.output, HasSubstr("1 files, 1 renames, 3 values, 1 keys, 3 text files, "
                                       "1 removals at restart"));

    const ProgramRun restore = velmora({"--restore"});
    EXPECT_EQ(restore.exitCode, 0) << restore.output;
    EXPECT_THAT(restore.output, HasSubstr("RESTORE: Put back D:\\u\\evil.exe"));
    EXPECT_THAT(restore.output, HasSubstr("0 kept as changed since the clean, 0 could not"));
    // After the restore, both registry dumps and the whole tree, including modes and modification
    // times, must equal the state before the clean.
    const Snapshot after = snapshot();
    EXPECT_EQ(after.user, before.user);
    EXPECT_EQ(after.system, before.system);
    EXPECT_EQ(after.tree, before.tree);

    if (::system("command -v wine >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "Wine is not installed: the restored registry is not read by Wine";
    }
    // Wine opens a copy: it updates a prefix it runs in, and the installed Wine is 64-bit,
    // so the copy's system.reg says so (a prefix without the line is taken as 32-bit). The
    // restored user.reg is read as it is. The first run only brings the copy up to date.
    const fs::path view = env.base() / "wineview";
    // The copy is taken so that Wine's own updates to the prefix it runs in do not touch the
    // prefix under test.
    fs::copy(env.root(), view, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    std::string system = readHostFile(view / "system.reg");
    if (system.find("#arch=") == std::string::npos) {
        // Inserts the line after the second line of the file: the first `find` ends line one, and
        // the second `find` ends line two.
        system.insert(system.find('\n', system.find('\n') + 1) + 1, "#arch=win64\n");
        writeHostFile(view / "system.reg", system);
    }
    const std::string prefixEnv = "WINEPREFIX=" + view.string();
    const std::string wine = "env " + prefixEnv + " WINEDEBUG=-all wine reg query ";
    // The first query's output is discarded. Each `wineserver -w` waits for that prefix's server
    // to exit before the next step. The second query must show the DWORD value 7 that SetUp put
    // under `Software\Undoer\Sub`, which the clean deleted and the restore put back.
    const std::string query =
        wine + "'HKCU\\Software\\Wine' >/dev/null 2>&1; env " + prefixEnv + " wineserver -w; " +
        wine + "'HKCU\\Software\\Undoer\\Sub' 2>&1; env " + prefixEnv + " wineserver -w";
    FILE* pipe = ::popen(query.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    EXPECT_THAT(output, HasSubstr("REG_DWORD"));
    EXPECT_THAT(output, HasSubstr("0x7"));
}

TEST_F(UndoRun, AFileChangedSinceTheCleanIsKeptAndReported) {
    // Cleans only the `u` folder, then changes both the file and the "evil" Run value after the
    // clean, so the restore finds each newer than what it recorded.
    ASSERT_EQ(velmora({"-x", "-c", (d / "u").string()}).exitCode, 1);
    writeHostFile(d / "u" / "evil.exe", "a good program by now");
    env.setRegistryString(RegRoot::CurrentUser, kRun, "evil", "C:\\new.exe");

    const ProgramRun restore = velmora({"--restore"});

    EXPECT_EQ(readHostFile(d / "u" / "evil.exe"), "a good program by now");
    EXPECT_THAT(
        restore.output,
        HasSubstr("RESTORE: D:\\u\\evil.exe changed since the clean: the newer one is kept."));
    EXPECT_THAT(restore.output, HasSubstr("changed since the clean: the newer one is kept."));
    platform::Registry registry(env.prefix());
    // The value changed after the clean is also kept, giving the "2 kept" counted below, while
    // every other change is undone.
    EXPECT_EQ(registry.readString(RegRoot::CurrentUser, kRun, "evil"), "C:\\new.exe");
    // Everything else went back.
    EXPECT_TRUE(registry.keyExists(RegRoot::CurrentUser, "Software\\Undoer\\Sub"));
    EXPECT_EQ(env.readFile("C:\\autoexec.bat"), "@echo off\r\nC:\\evil.exe /q\r\n");
    EXPECT_THAT(restore.output, HasSubstr("2 kept as changed since the clean"));
}

TEST_F(UndoRun, WhatARestoreCannotDoIsSaidOnStandardError) {
    // The last argument makes the run's standard error available in `errors`. With no clean yet,
    // there is no record and the restore exits with 1.
    const ProgramRun none =
        runProgram("velmora", {"--prefix", env.root().string(), "--restore"}, kEnv, true);
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_THAT(none.errors, HasSubstr("velmora: There is no undo record to restore."));

    ASSERT_EQ(velmora({"-x", "-c", (d / "u").string()}).exitCode, 1);
    {
        // With `u` unchangeable, the file cannot be put back. This restore stays unfinished, and
        // the next one, run after the lock is released, must complete it.
        Unchangeable locked(d / "u");
        if (!locked.ok()) GTEST_SKIP() << "cannot make a folder unchangeable here";
        const ProgramRun stuck =
            runProgram("velmora", {"--prefix", env.root().string(), "--restore"}, kEnv, true);
        EXPECT_EQ(stuck.exitCode, 1);
        EXPECT_THAT(stuck.errors,
                    HasSubstr("velmora: RESTORE: Could not put back D:\\u\\evil.exe."));
    }
    // The restore left unfinished is finished by the next.
    const ProgramRun finished = velmora({"--restore"});
    EXPECT_EQ(finished.exitCode, 0) << finished.output;
    EXPECT_THAT(finished.output, HasSubstr("Finishing the restore that was stopped earlier"));
    EXPECT_EQ(readHostFile(d / "u" / "evil.exe"), kEvil);
}

TEST_F(UndoRun, ADryRunChangesNothingAndListsWhatTheCleanDoes) {
    const Snapshot before = snapshot();
    // The raw bytes of the registry files are compared as well as their dumps, so a dry run may
    // not even rewrite them in another form.
    const std::string userReg = readHostFile(env.root() / "user.reg");
    const std::string systemReg = readHostFile(env.root() / "system.reg");
    const ProgramRun dry = velmora({"-x", "-n", "-c", (d / "u").string()});
    EXPECT_EQ(dry.exitCode, 1) << dry.output;
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(readHostFile(env.root() / "user.reg"), userReg);
    EXPECT_EQ(readHostFile(env.root() / "system.reg"), systemReg);
    const std::vector<std::string> expected = {
        "Undoer",
        "  Remove file D:\\u\\evil.exe",
        "  Remove \"evil.exe\" from C:\\windows\\win.ini [windows] run=",
        "  Remove \"evil.exe\" from C:\\windows\\system.ini [boot] shell=",
        "  Remove the line \"C:\\evil.exe /q\" from c:\\autoexec.bat",
        "  Delete value HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\evil "
        "= \"D:\\u\\evil.exe -q\"",
        "  Delete key HKEY_CURRENT_USER\\Software\\Undoer with its subkeys",
        "  Set the default value of HKEY_CLASSES_ROOT\\exefile\\shell\\open\\command to \"\"%1\" "
        "%*\"",
        "  Rename C:\\windows\\evil.dat to C:\\windows\\evil.dat.off",
    };
    // The listed lines must appear together and in this order right after the heading, as one
    // block of text.
    std::string list = "Dry run: a clean would make these changes (nothing was changed):";
    for (const std::string& line : expected) list += "\n" + line;
    EXPECT_THAT(dry.output, HasSubstr(list));

    ASSERT_EQ(velmora({"-x", "-c", (d / "u").string()}).exitCode, 1);
    // The clean's record holds one entry per change listed (three text files, two values).
    using Kind = UndoRecord::Entry::Kind;
    // Counts the entries in the newest record by kind. The nine listed changes give File 1
    // (`evil.exe`), Text 3 (`win.ini`, `system.ini`, `autoexec.bat`), Value 2 (the Run value and
    // the default value set), Key 1 and Move 1 (the rename).
    std::map<Kind, int> kinds;
    for (const auto& entry : UndoRecord::read(latestRecord())) ++kinds[entry.kind];
    EXPECT_EQ(
        kinds,
        (std::map<Kind, int>{
            {Kind::File, 1}, {Kind::Text, 3}, {Kind::Value, 2}, {Kind::Key, 1}, {Kind::Move, 1}}));
}

TEST_F(UndoRun, ARecordThatCannotBeWrittenStopsTheClean) {
    // The Undo folder is created and made unchangeable, so no record can be written there. The
    // snapshot is taken after it exists.
    const fs::path undo = env.host("C:\\Program Files\\Velmora\\Undo");
    fs::create_directories(undo);
    const Snapshot before = snapshot();
    ProgramRun clean;
    {
        Unchangeable locked(undo);
        if (!locked.ok()) GTEST_SKIP() << "cannot make a folder unchangeable here";
        clean = velmora({"-x", "-c", (d / "u").string()});
    }
    EXPECT_THAT(clean.output, HasSubstr("CLEAN: Could not write the clean journal"));
    // Without a record nothing may change, so the clean must stop before its first change and
    // report the problem.
    EXPECT_TRUE(snapshot() == before);
    EXPECT_THAT(env.readFile("C:\\Program Files\\Velmora\\problems.log"),
                HasSubstr("PROBLEM: Could not write the clean journal."));
}

}  // namespace
}  // namespace velmora::test
