// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up files and removal at restart: INI values, batch and config lines, wininit.ini and
// PendingFileRenameOperations.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/cleanfixture.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using platform::RegRoot;
using Lines = std::vector<std::string>;

class StartupFiles : public CleanFixture {};

// One INI case: the shell= value written, the text stripped from it, and the value expected
// afterwards.
struct IniCase {
    const char* before;  // the value of shell= in [boot], or nullptr for no such key
    const char* text;
    const char* after;
};

TEST_F(StartupFiles, StripIniValueRemovesTheFirstExactOccurrenceOnly) {
    prepare();
    // Matching is exact and case-sensitive: a full path does not strip a bare name, Trojan.exe is
    // kept, and from a.exe a.exe b.exe only the first a.exe goes, leaving a leading space.
    const IniCase cases[] = {
        {"Explorer.exe C:\\WINDOWS\\TROJAN.EXE", "C:\\WINDOWS\\TROJAN.EXE", "Explorer.exe "},
        {"Explorer.exe TROJAN.EXE", "C:\\WINDOWS\\TROJAN.EXE", "Explorer.exe TROJAN.EXE"},
        {"Explorer.exe TROJAN.EXE", "TROJAN.EXE", "Explorer.exe "},
        {"C:\\WINDOWS\\Trojan.exe", "C:\\WINDOWS\\TROJAN.EXE", "C:\\WINDOWS\\Trojan.exe"},
        {"a.exe a.exe b.exe", "a.exe", " a.exe b.exe"},
        {"\"quoted value\"", "nothing", "\"quoted value\""},
        {nullptr, "TROJAN.EXE", ""},
    };
    for (const IniCase& c : cases) {
        const std::string entry = c.before ? "shell=" + std::string(c.before) + "\n" : "";
        env.writeIni("C:\\windows\\system.ini", "[boot]\n" + entry + "[386Enh]\nx=1\n");
        // stripinivalue reports success even when nothing matched or the key is missing.
        EXPECT_TRUE(cleaner().stripinivalue("C:\\windows\\system.ini", "boot", "shell", c.text));
        // A key that was absent stays absent.
        const std::string kept = c.before ? "shell=" + std::string(c.after) + "\r\n" : "";
        // The expected file uses CRLF line ends throughout, and the [386Enh] section after [boot]
        // must be kept.
        EXPECT_EQ(env.readFile("C:\\windows\\system.ini"),
                  "[boot]\r\n" + kept + "[386Enh]\r\nx=1\r\n")
            << (c.before ? c.before : "(no key)") << " - " << c.text;
    }
}

TEST_F(StartupFiles, StripIniValueKeepsAValueLongerThanTheProfileBuffer) {
    prepare();
    // A 2000-character tail makes the value far longer than a fixed profile buffer; it must come
    // back whole rather than cut off.
    const std::string tail(2000, 'x');
    env.writeIni("C:\\windows\\win.ini", "[windows]\nrun=evil.exe " + tail + "\n");
    EXPECT_TRUE(cleaner().stripinivalue("C:\\windows\\win.ini", "windows", "run", "evil.exe"));
    EXPECT_EQ(env.readFile("C:\\windows\\win.ini"), "[windows]\r\nrun= " + tail + "\r\n");
}

TEST_F(StartupFiles, TwoProcessesStrippingAtOnceLoseNeithersChange) {
    prepare();
    constexpr int kNames = 30;
    std::string run;
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kNames; ++i)
            run += "p" + std::to_string(p) + "n" + std::to_string(i) + ";";
    }
    env.writeIni("C:\\windows\\win.ini", "[windows]\nrun=" + run + "\n");
    // Two forked children strip their own 30 names from one run= value at once; an empty value at
    // the end shows neither rewrite lost the other's removals.
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        // The child ends with _exit, which skips the framework's at-exit work, and reports through
        // its exit code whether every strip succeeded.
        if (children[p] == 0) {
            bool ok = true;
            for (int i = 0; i < kNames; ++i) {
                // Each name ends in a semicolon, so p0n1; cannot match inside p0n10; and each
                // strip removes exactly one name.
                const std::string name = "p" + std::to_string(p) + "n" + std::to_string(i) + ";";
                ok &= cleaner().stripinivalue("C:\\windows\\win.ini", "windows", "run", name);
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(env.readFile("C:\\windows\\win.ini"), "[windows]\r\nrun=\r\n");
}

// A file item's clean strips both the full path and the bare name: load keeps other.exe, run loses
// TROJAN.EXE, and shell keeps Explorer.exe with its trailing space.
TEST_F(StartupFiles, KindOneCleanStripsPathAndNameFromWinIniAndSystemIni) {
    prepare();
    env.writeIni("C:\\windows\\win.ini",
                 "[windows]\nload=C:\\WINDOWS\\TROJAN.EXE other.exe\nrun=TROJAN.EXE\n");
    env.writeIni("C:\\windows\\system.ini",
                 "[boot]\nshell=Explorer.exe C:\\WINDOWS\\TROJAN.EXE\ndrivers=mmsystem.dll\n");
    env.writeFile("C:\\WINDOWS\\TROJAN.EXE", "MZ");
    addEntry("Trojan", {fileItem("C:\\WINDOWS\\TROJAN.EXE")});

    cleaner().cleantrojan("Trojan");

    EXPECT_EQ(env.readFile("C:\\windows\\win.ini"), "[windows]\r\nload= other.exe\r\nrun=\r\n");
    EXPECT_EQ(env.readFile("C:\\windows\\system.ini"),
              "[boot]\r\nshell=Explorer.exe \r\ndrivers=mmsystem.dll\r\n");
    EXPECT_TRUE(scanDialog().ProblemReport.empty());
}

// A key that was absent stays absent: no empty run=, load=, shell= or drivers= lines.
TEST_F(StartupFiles, AMissingKeyStaysAbsent) {
    // Only an empty load= is present; the clean adds no other key and reports no problem.
    prepare();
    env.writeIni("C:\\windows\\win.ini", "[windows]\nload=\n");
    env.writeFile("C:\\windows\\x.exe", "MZ");
    addEntry("X", {fileItem("C:\\windows\\x.exe")});
    cleaner().cleantrojan("X");
    EXPECT_EQ(env.readFile("C:\\windows\\win.ini"), "[windows]\r\nload=\r\n");
    EXPECT_TRUE(scanDialog().ProblemReport.empty());
}

// A UTF-16 INI file would be read as 8-bit text: it is left untouched and reported.
TEST_F(StartupFiles, AUtf16IniFileIsLeftUntouchedAndReported) {
    prepare();
    // The length is given because the bytes hold nulls; they begin with FF FE, the byte-order mark
    // of little-endian UTF-16.
    const std::string utf16("\xff\xfe[\0w\0i\0n\0]\0\r\0\n\0r\0u\0n\0=\0x\0.\0e\0x\0e\0", 34);
    env.writeFile("C:\\windows\\win.ini", utf16);
    env.writeFile("C:\\windows\\x.exe", "MZ");
    auto& entry = addEntry("X", {fileItem("C:\\windows\\x.exe")});
    // The dry run says so too.
    EXPECT_EQ(cleaner().plannedChanges(entry),
              (Lines{"Remove file C:\\windows\\x.exe",
                     "Strip x.exe from C:\\windows\\win.ini (will fail: it is a UTF-16 file)"}));
    cleaner().cleantrojan("X");
    // After the real clean the file is byte for byte as written, and the report gives the trojan,
    // then the INI path.
    EXPECT_EQ(env.readFile("C:\\windows\\win.ini"), utf16);
    ASSERT_FALSE(scanDialog().ProblemReport.empty());
    EXPECT_EQ(scanDialog().ProblemReport[0], "X");
    EXPECT_EQ(scanDialog().ProblemReport[1], "C:\\windows\\win.ini");
    const std::string log = logText();
    EXPECT_NE(log.find("C:\\windows\\win.ini is a UTF-16 file: it was left unchanged."),
              std::string::npos);
}

// Every line naming TROJAN.EXE goes, a REM line too, but the lowercase path stays because the
// match is case-sensitive; lone LF and CR ends also split lines, and the rewritten file uses CRLF.
TEST_F(StartupFiles, StripStartupLinesRemovesEveryLineNamingTheFile) {
    prepare();
    env.writeFile("C:\\autoexec.bat",
                  "@echo off\r\nREM load TROJAN.EXE here\r\nPATH C:\\DOS\nC:\\WINDOWS\\TROJAN.EXE "
                  "/q\rSET TEMP=C:\\TEMP\r\nTROJAN.EXE\r\nc:\\windows\\trojan.exe\r\n");
    env.writeFile("C:\\config.sys", "DEVICE=C:\\WINDOWS\\TROJAN.EXE\nFILES=40");
    env.writeFile("C:\\windows\\winstart.bat", "TROJAN.EXE\n");

    EXPECT_TRUE(cleaner().stripstartuplines("TROJAN.EXE"));

    EXPECT_EQ(env.readFile("C:\\autoexec.bat"),
              "@echo off\r\nPATH C:\\DOS\r\nSET TEMP=C:\\TEMP\r\nc:\\windows\\trojan.exe\r\n");
    // config.sys had no final line end; the kept FILES=40 line gains a CRLF.
    EXPECT_EQ(env.readFile("C:\\config.sys"), "FILES=40\r\n");
    EXPECT_EQ(env.readFile("C:\\windows\\winstart.bat"), "");
}

// With none of the three files present, the strip has nothing to do, succeeds, and must not create
// them.
TEST_F(StartupFiles, StripStartupLinesWithoutTheFilesSucceedsAndCreatesNothing) {
    prepare();
    EXPECT_TRUE(cleaner().stripstartuplines("TROJAN.EXE"));
    EXPECT_FALSE(env.exists("C:\\config.sys"));
    EXPECT_FALSE(env.exists("C:\\autoexec.bat"));
    EXPECT_FALSE(env.exists("C:\\windows\\winstart.bat"));
}

TEST_F(StartupFiles, ConfigSysThatCannotBeWrittenStopsBeforeAutoexecBat) {
    prepare();
    // config.sys names the trojan too: failing to write it must stop before autoexec.bat.
    env.writeFile("C:\\config.sys", "DEVICE=HIMEM.SYS\r\nDEVICE=TROJAN.EXE\r\n");
    env.writeFile("C:\\autoexec.bat", "TROJAN.EXE\r\n");
    env.writeFile("C:\\windows\\trojan.exe", "MZ");
    // If the platform cannot lock config.sys, the test is skipped.
    Unchangeable locked(env.host("C:\\config.sys"));
    if (!locked.ok()) GTEST_SKIP() << "cannot make a file unchangeable here";
    addEntry("Trojan", {fileItem("C:\\windows\\TROJAN.EXE")});

    // The strip fails on config.sys and leaves autoexec.bat as it was, and the full clean then
    // reports the problem with its manual solution.
    EXPECT_FALSE(cleaner().stripstartuplines("TROJAN.EXE"));
    cleaner().cleantrojan("Trojan");

    EXPECT_EQ(env.readFile("C:\\autoexec.bat"), "TROJAN.EXE\r\n");
    EXPECT_EQ(env.readFile("C:\\config.sys"), "DEVICE=HIMEM.SYS\r\nDEVICE=TROJAN.EXE\r\n");
    EXPECT_EQ(scanDialog().ProblemReport,
              (Lines{"Trojan", "C:\\windows\\TROJAN.EXE",
                     "PROBLEM: Could not remove line from system files.",
                     "SOLUTION: Check CONFIG.SYS and AUTOEXEC.BAT for this file and remove the "
                     "line.",
                     ""}));
}

// The dry run lists only lines that go: a file none of whose lines names the trojan keeps
// every byte, its line ends too, and its time.
TEST_F(StartupFiles, AFileNamingNoTrojanIsNeverRewritten) {
    prepare();
    // The write time is kept to prove the file was not rewritten at all, not just written back
    // unchanged.
    const auto autoexec = env.writeFile("C:\\autoexec.bat", "@echo off\nset PATH=C:\\DOS\n");
    const auto before = fs::last_write_time(autoexec);
    env.writeFile("C:\\windows\\trojan.exe", "MZ");
    auto& entry = addEntry("Trojan", {fileItem("C:\\windows\\TROJAN.EXE")});
    for (const std::string& line : cleaner().plannedChanges(entry))
        EXPECT_EQ(line.find("autoexec"), std::string::npos) << line;

    cleaner().cleantrojan("Trojan");

    EXPECT_EQ(env.readFile("C:\\autoexec.bat"), "@echo off\nset PATH=C:\\DOS\n");
    EXPECT_EQ(fs::last_write_time(autoexec), before);
    EXPECT_TRUE(scanDialog().ProblemReport.empty());
}

TEST_F(StartupFiles, WininitLineGoesIntoTheRenameSectionAndKeepsEveryOtherLine) {
    // The win98 prefix takes removal at restart through wininit.ini and leaves
    // PendingFileRenameOperations empty.
    prepare("win98");
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"[rename]\r\nNUL=C:\\OLD.EXE\r\n\r\n[other]\r\nx=1",
         "[rename]\r\nNUL=C:\\OLD.EXE\r\nnul=C:\\T.EXE\r\n\r\n[other]\r\nx=1"},
        {"; comment\r\n[other]\r\nx=1",
         "; comment\r\n[other]\r\nx=1\r\n[rename]\r\nnul=C:\\T.EXE\r\n"},
        {"[Rename]\nNUL=C:\\OLD.EXE", "[Rename]\nNUL=C:\\OLD.EXE\r\nnul=C:\\T.EXE\r\n"},
    };
    // The nul= line is added at the end of the [rename] section, before its blank line; with no
    // such section, one is appended at the end; the header is found ignoring case, and added lines
    // end in CRLF.
    for (const auto& c : cases) {
        env.writeFile("C:\\windows\\wininit.ini", c.before);
        cleaner().deleteatreboot("C:\\T.EXE");
        EXPECT_EQ(env.readFile("C:\\windows\\wininit.ini"), c.after) << c.before;
    }
    EXPECT_TRUE(pendingRenames().empty());
}

TEST_F(StartupFiles, NtRemovalAtRestartAppendsToPendingOperations) {
    // The win7 prefix records removal in PendingFileRenameOperations and writes no wininit.ini.
    prepare("win7");
    cleaner().deleteatreboot("C:\\windows\\a.exe");
    cleaner().deleteatreboot("C:\\windows\\b.exe");
    EXPECT_EQ(pendingRenames(), std::string("\\??\\C:\\windows\\a.exe") + std::string(2, '\0') +
                                    "\\??\\C:\\windows\\b.exe" + std::string(3, '\0'));
    EXPECT_FALSE(env.exists("C:\\windows\\wininit.ini"));
    // The prefix's registry files must still parse after the value is written.
    expectRegistryFilesParse();
}

TEST_F(StartupFiles, NtRemovalThatCannotBeRecordedIsLogged) {
    prepare("win7");
    {
        // While RunningWineServer holds the prefix, the pending value is not written and the
        // failure is logged.
        RunningWineServer server(env.root());
        cleaner().deleteatreboot("C:\\windows\\a.exe");
    }
    EXPECT_TRUE(pendingRenames().empty());
    EXPECT_EQ(logLines().back(), "Could not schedule C:\\windows\\a.exe for removal at restart");
}

}  // namespace
}  // namespace velmora::test
