// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line scans of named files and folders, driven through the program object.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>

#include "support/programfixture.h"

namespace velmora::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// The literal is read as a C string, so the value ends before \x00, and the database fingerprint
// and the planted files both use those same bytes.
const std::string kTrojan = "MZ\x90\x00 trojan body";
const std::string kOther = "MZ other trojan";

class NamedScanTest : public ProgramFixture {
  protected:
    // Backdoor.Alpha lists setup.exe as an exception, which the exceptions test below relies on;
    // Worm.Beta has a fingerprint only.
    void SetUp() override {
        installDatabase({{"Backdoor.Alpha", {fingerprintOf(kTrojan)}, {"1,x"}, {"setup.exe"}},
                         {"Worm.Beta", {fingerprintOf(kOther)}}});
    }
    // rfind(prefix, 0) == 0 is a prefix test, so only lines that start with the cleaner-record
    // text are kept, in log order.
    std::vector<std::string> hits() const {
        std::vector<std::string> result;
        for (const std::string& line : logLines()) {
            if (line.rfind("Constructing Cleaner Record for ", 0) == 0) result.push_back(line);
        }
        return result;
    }
};

TEST_F(NamedScanTest, FindsPlantedTrojansInNamedFilesAndDeepFolders) {
    const auto d = env.mapDrive('d');
    std::string deep = "D:\\tree";
    // Forty nested levels make a path far deeper than a short fixed buffer could hold.
    for (int i = 0; i < 40; ++i) deep += "\\level" + std::to_string(i);
    env.writeFile(deep + "\\sys32.dll", kTrojan);
    // The same trojan bytes under a .txt name must not be reported, because the extension filter
    // skips that file in a folder walk.
    env.writeFile("D:\\tree\\readme.txt", kTrojan);  // not a scanned extension
    env.writeFile("D:\\tree\\clean.exe", "MZ harmless");
    env.writeFile("D:\\single.dat", kOther);  // named files skip the filter

    // Folders and files can be named together; hits come out in walk order, the folder's finds
    // first.
    Program& p = start({.quiet = true, .paths = {"D:\\tree", "D:\\single.dat"}});
    EXPECT_THAT(hits(),
                ElementsAre("Constructing Cleaner Record for Backdoor.Alpha which was found in " +
                                deep + "\\sys32.dll",
                            "Constructing Cleaner Record for Worm.Beta which was found in "
                            "D:\\single.dat"));
    EXPECT_EQ(p.scanCommands().scandlg->trojansfoundlist,
              (std::vector<std::string>{"Backdoor.Alpha", "Worm.Beta"}));
    EXPECT_TRUE(p.closeRequested());   // quiet: the program ends by itself
    EXPECT_TRUE(ui.messages.empty());  // found something: no "No trojans were detected."
    EXPECT_EQ(p.scanCommands().scandlg->scanfileinfo, "Scan completed.");
    EXPECT_EQ(p.scanCommands().scandlg->cancelcaption, "&Close");
    // The named file and the three files the filter was asked about; a folder is no file.
    EXPECT_EQ(p.mainCommands().model().statustext, "4 files scanned in 0m:0s @ 4 files/s");
    (void)d;
}

// Named folders that overlap scan each file once: a folder named after its parent was walked,
// or named twice, is skipped with a line in the log; the counting pass agrees.
TEST_F(NamedScanTest, OverlappingNamedFoldersScanEachFileOnce) {
    env.mapDrive('d');
    env.writeFile("D:\\tree\\sub\\evil.exe", kTrojan);
    env.writeFile("D:\\tree\\clean.exe", "MZ harmless");

    // With windows: a quiet run leaves the count for the gauge out.
    Program& p = start({.paths = {"D:\\tree\\sub", "D:\\tree", "D:\\tree\\sub"}});
    EXPECT_THAT(hits(), ElementsAre("Constructing Cleaner Record for Backdoor.Alpha which was "
                                    "found in D:\\tree\\sub\\evil.exe"));
    const std::string skipped =
        "Skipped D:\\tree\\sub: the same folder as D:\\tree\\sub, "
        "scanned once.";
    const std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), skipped), 2) << logText();
    // The counting pass applies the same skips, so the gauge's maximum is 2 rather than 3 or 4.
    EXPECT_EQ(p.scanCommands().scandlg->progress.max, 2);
    // The two files, each once; a named folder is no file.
    EXPECT_EQ(p.mainCommands().model().statustext, "2 files scanned in 0m:0s @ 2 files/s");
}

TEST_F(NamedScanTest, DroppedNamesAreScannedWithoutLettingMessagesThroughPerName) {
    env.writeFile("C:\\drop\\in\\sys32.dll", kTrojan);
    env.writeFile("C:\\drop\\other.dat", kOther);
    Program& p = start();
    const long before = ui.messagesProcessed;
    // A drop mixes a folder and a file, the same way a command line can.
    p.mainCommands().scanDropped({"C:\\drop\\in", "C:\\drop\\other.dat"});
    EXPECT_THAT(hits(),
                ElementsAre("Constructing Cleaner Record for Backdoor.Alpha which was found in "
                            "C:\\drop\\in\\sys32.dll",
                            "Constructing Cleaner Record for Worm.Beta which was found in "
                            "C:\\drop\\other.dat"));
    EXPECT_EQ(ui.messagesProcessed, before);  // two files: the filter never reaches ten
    EXPECT_EQ(p.scanCommands().scandlg->scanfileinfo, "Scan completed.");
    // The Clean All button is enabled because the drop found trojans.
    EXPECT_TRUE(p.scanCommands().scandlg->cleanallbtnEnabled);
    // The folder counts as its one file but advances the gauge for itself too; the gauge
    // stops at its maximum.
    EXPECT_EQ(p.scanCommands().scandlg->progress.max, 2);
    EXPECT_EQ(p.scanCommands().scandlg->progress.position, 2);
    EXPECT_EQ(p.mainCommands().model().statustext, "2 files scanned in 0m:0s @ 2 files/s");
    // A scan shorter than a second still ends with its figures.
    EXPECT_EQ(p.scanCommands().scandlg->filesscanned, "2");
    EXPECT_EQ(p.scanCommands().scandlg->elapsedtime, " 0 minute(s) and 00 second(s)");
    EXPECT_EQ(p.scanCommands().scandlg->trojansfound, "2");
}

TEST_F(NamedScanTest, StealthFindsHiddenExecutablesOnBothFamilies) {
    env.writeFile("C:\\hide\\notes.txt", kTrojan);
    // Each pass calls start() again, so the program is rebuilt with the version and stealth
    // setting just stored, and notes.txt is only looked at when stealth is on.
    for (const char* version : {"win7", "win98"}) {
        env.setWindowsVersion(version);
        env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "scanstealth", "1");
        start({.quiet = true, .paths = {"C:\\hide"}});
        EXPECT_EQ(program->scanCommands().scandlg->trojansfoundlist,
                  std::vector<std::string>{"Backdoor.Alpha"})
            << version;
    }
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "scanstealth", "0");
    start({.quiet = true, .paths = {"C:\\hide"}});
    EXPECT_TRUE(program->scanCommands().scandlg->trojansfoundlist.empty());
}

TEST_F(NamedScanTest, ExceptionsAndIgnoredEntriesAreNotLookedAt) {
    env.writeFile("C:\\dl\\setup.exe", kTrojan);  // an exception of the database
    env.writeFile("C:\\dl\\keep\\a.exe", kTrojan);
    env.writeFile("C:\\dl\\b.exe", kTrojan);
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "ignorecount", "1");
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "ignore0", "\\keep\\");
    start({.quiet = true, .paths = {"C:\\dl", "C:\\DL\\SETUP.EXE"}});
    EXPECT_THAT(hits(), ElementsAre("Constructing Cleaner Record for Backdoor.Alpha which was "
                                    "found in C:\\dl\\b.exe"));
}

TEST_F(NamedScanTest, FifosSocketsAndFolderLoopsNeitherHangNorRepeat) {
    const auto root = env.host("C:\\") / "odd";
    std::filesystem::create_directories(root / "sub");
    // A FIFO, a symlink back to the root and a socket, all with scanned extensions, must each be
    // passed over without a block, a repeat or a problem entry.
    ASSERT_EQ(::mkfifo((root / "pipe.exe").c_str(), 0644), 0);
    std::filesystem::create_directory_symlink(root, root / "sub" / "loop");
    env.writeFile("C:\\odd\\sub\\t.exe", kTrojan);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock = (root / "s.exe").string();
    // addr is zero-initialised, so copying a path shorter than sun_path leaves it terminated; a
    // longer path is simply not bound.
    if (sock.size() < sizeof addr.sun_path) {
        std::copy(sock.begin(), sock.end(), addr.sun_path);
        ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }

    Program& p = start({.quiet = true, .paths = {"C:\\odd"}});
    ::close(s);
    EXPECT_THAT(hits(), ElementsAre("Constructing Cleaner Record for Backdoor.Alpha which was "
                                    "found in C:\\odd\\sub\\t.exe"));
    EXPECT_TRUE(p.scanCommands().scandlg->ProblemReport.empty());
}

TEST_F(NamedScanTest, FilesThatCannotBeOpenedGoToProblemsLog) {
    const auto root = env.host("C:\\");
    ASSERT_EQ(::mkfifo((root / "fifo.exe").c_str(), 0644), 0);
    env.writeFile("C:\\old\\problems.log", "");
    start({.quiet = true, .paths = {"C:\\missing.exe", "C:\\fifo.exe"}});
    // Each unopened named file gets a three-line CRLF entry followed by a blank line, in the order
    // the paths were given.
    EXPECT_EQ(env.readFile("C:\\Program Files\\Velmora\\problems.log"),
              "C:\\missing.exe\r\nPROBLEM: Could not scan this file.\r\n"
              "SOLUTION: Inspect the file manually or ask for help.\r\n\r\n"
              "C:\\fifo.exe\r\nPROBLEM: Could not scan this file.\r\n"
              "SOLUTION: Inspect the file manually or ask for help.\r\n\r\n");
    EXPECT_THAT(logLines(), Contains("There were problems encountered while scanning, please see "
                                     "C:\\Program Files\\Velmora\\problems.log"));
    EXPECT_TRUE(ui.questions.empty());  // quiet: no question
    // A quiet run with nothing found still leaves this message, even though no question is asked.
    EXPECT_EQ(ui.messages.back(), "No trojans were detected.");
}

TEST_F(NamedScanTest, SwitchesInsideArgumentsAreNotScanned) {
    env.writeFile("C:\\t.exe", kTrojan);
    // The forward slash makes the argument read as switches, so C:\t.exe is never scanned.
    Program& p = start({.quiet = true, .paths = {"C:/t.exe"}});
    EXPECT_TRUE(p.scanCommands().scandlg->trojansfoundlist.empty());
    EXPECT_THAT(logLines(), Not(Contains(::testing::HasSubstr("Constructing"))));
}

}  // namespace
}  // namespace velmora::test
