// SPDX-License-Identifier: GPL-3.0-or-later
// The Scan command over ticked drives: memory, counting pass, scanning pass, statistics.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>

#include "platform/system.h"
#include "scan/fingerprint.h"
#include "support/hostlibrary.h"
#include "support/programfixture.h"

namespace velmora::test {
namespace {

using ::testing::ElementsAre;

class DriveScanTest : public ProgramFixture {
  protected:
    std::vector<std::string> scanLines() const {
        std::vector<std::string> lines = logLines();
        const auto begin = std::find(lines.begin(), lines.end(), "Beginning Scan");
        return {begin, lines.end()};
    }
    void tick(Program& p, char letter) {
        for (DriveRow& row : p.mainWindow().drivescanlist) {
            if (row.text[0] == letter) row.ticked = true;
        }
    }
};

TEST_F(DriveScanTest, EndsATrojanProcessCountsAndReportsTheDrive) {
    const auto d = env.mapDrive('D');
    makeUniqueSleeper(d / "bin" / "sleeper.exe");
    const std::string sleeper = readHostFile(d / "bin" / "sleeper.exe");
    env.writeFile("D:\\docs\\a.txt", "text");
    env.writeFile("D:\\docs\\b.exe", "MZ other");
    installDatabase({{"Sleeper", {fingerprintOf(sleeper)}}});

    pid_t pid = 0;
    const std::string exe = (d / "bin" / "sleeper.exe").string();
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("30"), nullptr};
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);

    Program& p = start();
    tick(p, 'D');
    p.mainCommands().Collectfiledata1Click();

    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), pid);  // ended by the memory scan
    if (!WIFSIGNALED(status)) ::kill(pid, SIGKILL), ::waitpid(pid, &status, 0);
    EXPECT_THAT(scanLines(),
                ElementsAre("Beginning Scan", "Scanning active memory...",
                            "Removing D:\\bin\\sleeper.exe from active memory.",
                            "Active memory scan complete.", "File Count for Drive D",
                            "File count is 3", "Scanning Drive D",
                            "Constructing Cleaner Record for Sleeper which was found in "
                            "D:\\bin\\sleeper.exe",
                            "Scan Complete"));
    EXPECT_EQ(p.scanCommands().scandlg->scanfileinfo, "Scan completed.");
    EXPECT_EQ(p.scanCommands().scandlg->cancelcaption, "&Close");
    EXPECT_TRUE(p.scanCommands().scandlg->cleanallbtnEnabled);
    EXPECT_EQ(p.mainCommands().model().statustext, "3 files scanned in 0m:0s @ 3 files/s");
    EXPECT_FALSE(p.mainWindow().enabled);  // until the dialog is closed
    p.scanCommands().CancelBtnClick();
    EXPECT_TRUE(p.mainWindow().enabled);
}

// Wine runs its own programs from the host: a process started as a Windows path of the prefix
// is reported by that path, and judged by the file it really runs, not the prefix's file.
TEST_F(DriveScanTest, AWineProcessIsReportedAsStartedAndJudgedByTheFileItRuns) {
    env.mapDrive('D');
    // A library that no other test maps: its build id differs.
    std::string library = readHostFile("/lib/x86_64-linux-gnu/libresolv.so.2");
    const std::string note("\x04\0\0\0\x14\0\0\0\x03\0\0\0GNU\0", 16);
    const size_t id = library.find(note);
    ASSERT_TRUE(id != std::string::npos && id + note.size() + 4 < kFingerprintBytes)
        << "no build id at the head of libresolv.so.2";
    const unsigned mark = static_cast<unsigned>(::getpid()) * 131u + 7u;
    for (int i = 0; i < 4; ++i) library[id + note.size() + i] = static_cast<char>(mark >> (i * 8));
    const auto installed = env.makeFolder("winelib") / "x86_64-windows" / "wprog.exe";
    writeHostFile(installed, library);
    const std::string program = "C:\\windows\\system32\\wprog.exe";
    env.writeFile(program, "MZ Wine builtin placeholder");
    installDatabase({{"Wine Program", {fingerprintOf(library)}}});

    std::string preload = "LD_PRELOAD=" + installed.string();
    std::string winePrefix = "WINEPREFIX=" + env.root().string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
    char* envp[] = {preload.data(), winePrefix.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, envp), 0);
    // Until it has run its program and loaded the library, a new process shows its parent's.
    for (int i = 0; i < 500; ++i) {
        std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
        const std::string text((std::istreambuf_iterator<char>(maps)), {});
        if (text.find(installed.string()) != std::string::npos) break;
        platform::sleepMs(10);
    }

    Program& p = start();
    tick(p, 'D');
    p.mainCommands().Collectfiledata1Click();

    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), pid);  // ended by the memory scan
    if (!WIFSIGNALED(status)) ::kill(pid, SIGKILL), ::waitpid(pid, &status, 0);
    const auto lines = scanLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Removing C:\\windows\\system32\\wprog.exe from active memory."),
              lines.end());
}

TEST_F(DriveScanTest, NoTickedDriveDoesNothing) {
    installDatabase({});
    Program& p = start();
    p.mainCommands().Collectfiledata1Click();
    EXPECT_FALSE(p.scanCommands().scandlg);
    EXPECT_TRUE(scanLines().empty());
}

// Drives whose links loop are no empty drives: each is a problem block of its own.
TEST_F(DriveScanTest, ADriveThatCannotBeReachedIsAProblem) {
    env.mapDrive('D');
    env.mapDrive('E');
    installDatabase({});
    Program& p = start();
    env.mapDriveTo('D', env.prefix().dosdevices() / "e:");
    env.mapDriveTo('E', env.prefix().dosdevices() / "d:");
    tick(p, 'D');
    tick(p, 'E');
    p.mainCommands().Collectfiledata1Click();
    EXPECT_EQ(p.scanCommands().scandlg->ProblemReport,
              (std::vector<std::string>{
                  "D:\\", "PROBLEM: Could not reach this drive: its link loops.",
                  "SOLUTION: Check the drive's link in the prefix's dosdevices folder, then scan "
                  "again.",
                  "", "E:\\", "PROBLEM: Could not reach this drive: its link loops.",
                  "SOLUTION: Check the drive's link in the prefix's dosdevices folder, then scan "
                  "again.",
                  ""}));
    const std::vector<std::string> lines = scanLines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "Drive D:\\ cannot be reached: its link loops."),
        lines.end());
}

TEST_F(DriveScanTest, TheFilterLetsTheElapsedTimeTick) {
    env.mapDrive('E');
    for (int i = 0; i < 40; ++i) env.writeFile("E:\\f" + std::to_string(i) + ".exe", "MZ");
    installDatabase({});
    Program& p = start();
    ui.onProcessMessages = [this] { clock.advance(1000); };
    tick(p, 'E');
    p.mainCommands().Collectfiledata1Click();
    // One tick as the scanning pass starts, then one per ten files in the filter.
    EXPECT_THAT(p.mainCommands().model().statustext,
                ::testing::StartsWith("40 files scanned in 0m:5s @ "));
    EXPECT_EQ(p.scanCommands().scandlg->progress.position, p.scanCommands().scandlg->progress.max);
}

// How a Scan command that found something ends: a dry run (-n) lists what a clean would
// change and cleans nothing, even with autoclean; otherwise autoclean cleans at once.
// Drives that reach the same folders (E: is a folder of D:) scan each file once, under the
// first drive's name; the counting pass and the statistics count each file once too.
TEST_F(DriveScanTest, OverlappingDrivesScanEachFileOnceUnderTheFirstName) {
    const auto d = env.mapDrive('D');
    env.writeFile("D:\\top.txt", "text");
    env.writeFile("D:\\inner\\evil.exe", "alpha");
    env.writeFile("D:\\inner\\deeper\\b.exe", "MZ other");
    env.mapDriveTo('E', d / "inner");
    installDatabase({{"Alpha", {fingerprintOf("alpha")}}});
    Program& p = start();
    tick(p, 'E');
    tick(p, 'D');
    p.mainCommands().Collectfiledata1Click();
    EXPECT_THAT(
        scanLines(),
        ElementsAre("Beginning Scan", "Scanning active memory...", "Active memory scan complete.",
                    "File Count for Drive D", "File Count for Drive E", "File count is 3",
                    "Scanning Drive D",
                    "Constructing Cleaner Record for Alpha which was found in "
                    "D:\\inner\\evil.exe",
                    "Scanning Drive E", "Skipped E:\\: the same folder as D:\\inner, scanned once.",
                    "Scan Complete"));
    EXPECT_EQ(p.scanCommands().scandlg->trojansfoundlist, std::vector<std::string>{"Alpha"});
    EXPECT_EQ(p.scanCommands().scandlg->progress.max, 3);
    EXPECT_EQ(p.mainCommands().model().statustext, "3 files scanned in 0m:0s @ 3 files/s");
    p.scanCommands().CancelBtnClick();
}

struct ScanEndCase {
    bool dryRun;
    bool autoclean;
    bool listed;
    bool cleaned;
};

class ScanEndTest : public DriveScanTest, public ::testing::WithParamInterface<ScanEndCase> {};

TEST_P(ScanEndTest, DryRunListsAndAutocleanCleans) {
    const ScanEndCase c = GetParam();
    env.mapDrive('D');
    env.writeFile("D:\\a.exe", "alpha");
    installDatabase({{"Alpha", {fingerprintOf("alpha")}}});
    Program& p = start({.dryRun = c.dryRun, .drives = "D"});
    changeOptions([&](optionsrec& options) { options.autoclean = c.autoclean; });
    tick(p, 'D');
    p.mainCommands().Collectfiledata1Click();

    const std::string list =
        "Dry run: a clean would make these changes (nothing was changed):\nAlpha\n  (nothing to "
        "change)";
    EXPECT_EQ(std::count(ui.messages.begin(), ui.messages.end(), list), c.listed ? 1 : 0);
    const std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Cleaning Alpha"), c.cleaned ? 1 : 0);
    EXPECT_FALSE(p.mainCommands().commandrunning);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanEndTest,
                         ::testing::Values(ScanEndCase{true, true, true, false},
                                           ScanEndCase{true, false, true, false},
                                           ScanEndCase{false, true, false, true},
                                           ScanEndCase{false, false, false, false}));

}  // namespace
}  // namespace velmora::test
