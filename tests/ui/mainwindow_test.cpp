// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's rules and commands that live in the core: drive classes, the layout on
// resize, drops, options, and the commands that refuse to start while another runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "components/drivelist.h"
#include "platform/installation.h"
#include "registry/registry.h"
#include "settings/options.h"
#include "support/programfixture.h"
#include "ui/driveclass.h"
#include "ui/mainlayout.h"

namespace velmora::test {
namespace {

class MainWindowTest : public ProgramFixture {
  protected:
    std::vector<bool> ticks() const {
        std::vector<bool> result;
        for (const DriveRow& row : program->mainWindow().drivescanlist)
            result.push_back(row.ticked);
        return result;
    }
    // The rows of drives of `type`, as ticks.
    std::vector<bool> rowsOfType(uint8_t type) {
        std::vector<bool> result;
        for (const DriveRow& row : program->mainWindow().drivescanlist) {
            bool match = false;
            for (int i = 0; i < program->driveList().DriveCount(); ++i) {
                if (rowIsDrive(row, program->driveList().DriveName(i)))
                    match = program->driveList().DriveType(i) == type;
            }
            result.push_back(match);
        }
        return result;
    }
};

TEST_F(MainWindowTest, AClassBoxTicksItsDrivesOnlyWhenItChanges) {
    installDatabase({});
    env.mapDrive('d');
    Program& p = start();
    ASSERT_EQ(p.mainWindow().drivescanlist.size(), 3u);
    const std::vector<bool> fixed = rowsOfType(kFixedDrive);
    ASSERT_TRUE(fixed[0]) << "drive C: of a test prefix is a fixed drive";

    MainWindowCommands& commands = p.mainCommands();
    commands.scannormalClick(true);
    // Z:, the host's root on a prefix Velmora laid out, is left out: it holds C: again.
    std::vector<bool> fixedButHost = fixed;
    fixedButHost[2] = false;
    EXPECT_EQ(ticks(), fixedButHost);
    EXPECT_TRUE(p.mainWindow().scannormal);  // the box the window shows
    commands.drivescanlistClick(0);          // by hand: C: unticked
    EXPECT_FALSE(p.mainWindow().drivescanlist[0].ticked);
    // A click that leaves the box as it was changes no row: the tick taken by hand stays off.
    commands.scannormalClick(true);
    EXPECT_FALSE(p.mainWindow().drivescanlist[0].ticked);
    commands.scannormalClick(false);
    EXPECT_EQ(ticks(), std::vector<bool>(3, false));
    EXPECT_FALSE(p.mainWindow().scannormal);
    commands.drivescanlistClick(0);  // by hand: C: ticked, and kept by a click that changes nothing
    commands.scannormalClick(false);
    EXPECT_TRUE(p.mainWindow().drivescanlist[0].ticked);
    commands.drivescanlistClick(0);

    // Removable and network boxes leave fixed drives alone.
    commands.drivescanlistClick(1);
    commands.scanremoveClick(true);
    commands.scannetClick(false);
    EXPECT_TRUE(p.mainWindow().drivescanlist[1].ticked);
    EXPECT_TRUE(p.mainWindow().scanremove);
    commands.drivescanlistClick(7);  // no such row: nothing happens
}

// The drive of the host's root is marked as the host. Ticking the fixed drives leaves it out
// on a prefix Velmora laid out, not on one the user brought; a tick by hand takes it.
TEST_F(MainWindowTest, TheHostsRootIsMarkedAndLeftOutOfTheFixedDrivesOnOurPrefix) {
    installDatabase({});
    env.mapDrive('d');
    Program& p = start();
    ASSERT_EQ(p.mainWindow().drivescanlist.size(), 3u);  // C:, D:, Z:
    EXPECT_EQ(p.mainWindow().drivescanlist[2].text, "Z:\\ (host)");
    EXPECT_EQ(p.mainWindow().drivescanlist[1].text.find("(host)"), std::string::npos);
    ASSERT_TRUE(rowsOfType(kFixedDrive)[2]) << "z: of a test prefix is a fixed drive";

    MainWindowCommands& commands = p.mainCommands();
    commands.scannormalClick(true);
    EXPECT_FALSE(p.mainWindow().drivescanlist[2].ticked);
    commands.drivescanlistClick(2);
    EXPECT_TRUE(p.mainWindow().drivescanlist[2].ticked);
    EXPECT_EQ(commands.tickedDrives(), "CDZ");
    commands.scannormalClick(false);
    EXPECT_EQ(ticks(), std::vector<bool>(3, false));

    // Any drive that reaches the host's root, not z: alone.
    env.mapDriveTo('d', "/");
    EXPECT_TRUE(p.driveList().ReachesHostRoot(1));
    EXPECT_FALSE(p.driveList().ReachesHostRoot(0));

    // The user's own prefix: the fixed drives are all of them.
    std::filesystem::remove(env.prefix().madeMarker());
    commands.scannormalClick(true);
    EXPECT_EQ(ticks(), std::vector<bool>(3, true));
}

TEST_F(MainWindowTest, TickDrivesTicksTheNamedRowsAndNeverUnticks) {
    installDatabase({});
    env.mapDrive('d');
    Program& p = start();
    ASSERT_EQ(p.mainWindow().drivescanlist.size(), 3u);  // C:, D:, Z:
    struct Case {
        const char* letters;
        std::vector<int> tickedBefore;  // rows ticked by hand first
        std::vector<bool> expected;
        const char* scanned;  // what the Scan command takes
    };
    const Case cases[] = {
        {"", {}, {false, false, false}, ""},
        {"D", {}, {false, true, false}, "D"},
        // Named twice, in either case: ticked, not toggled back.
        {"dD", {}, {false, true, false}, "D"},
        {"zc", {}, {true, false, true}, "CZ"},
        {"D", {1}, {false, true, false}, "D"},  // already ticked: stays so
        {"Q", {0}, {true, false, false}, "C"},  // no such drive
    };
    MainWindowCommands& commands = p.mainCommands();
    for (const Case& c : cases) {
        for (DriveRow& row : p.mainWindow().drivescanlist) row.ticked = false;
        for (const int row : c.tickedBefore) commands.drivescanlistClick(row);
        const int changes = ui.mainWindowChanges;
        commands.tickDrives(c.letters);
        EXPECT_EQ(ticks(), c.expected) << c.letters;
        EXPECT_EQ(commands.tickedDrives(), c.scanned) << c.letters;
        EXPECT_EQ(ui.mainWindowChanges, changes + 1) << c.letters;
    }
}

TEST_F(MainWindowTest, RowsFollowTheirDriveLetterNotTheirIndex) {
    EXPECT_TRUE(rowIsDrive({"C:\\ SYSTEM"}, "c:\\"));
    EXPECT_FALSE(rowIsDrive({"C:\\ SYSTEM"}, "D:\\"));
    EXPECT_FALSE(rowIsDrive({"C"}, "C:\\"));

    installDatabase({{"Alpha", {fingerprintOf("alpha")}}});
    const auto e = env.mapDrive('e');
    writeHostFile(e / "a.exe", "alpha");
    Program& p = start();
    ASSERT_EQ(p.mainWindow().drivescanlist.size(), 3u);  // C:, E:, Z:
    p.mainCommands().drivescanlistClick(1);              // E:
    // A drive added after start-up takes index 1 in the drive list; the tick stays on E:.
    env.mapDrive('d');
    p.mainCommands().Collectfiledata1Click();
    EXPECT_THAT(logLines(), ::testing::Contains("Scanning Drive E"));
    EXPECT_THAT(logLines(), ::testing::Not(::testing::Contains("Scanning Drive D")));
    ASSERT_TRUE(p.scanCommands().scandlg);
    EXPECT_EQ(p.scanCommands().scandlg->trojansfoundlist, std::vector<std::string>{"Alpha"});
}

TEST_F(MainWindowTest, NoSecondCommandWhileOneRuns) {
    installDatabase({{"Alpha", {fingerprintOf("alpha")}}});
    const auto d = env.mapDrive('d');
    writeHostFile(d / "a.exe", "alpha");
    Program& p = start();
    p.mainCommands().drivescanlistClick(1);  // D:
    bool tried = false;
    bool optionsOpened = false;
    // While the scan lets messages through, a person tries a drop and a second scan.
    ui.onProcessMessages = [&] {
        if (tried || !p.mainCommands().commandrunning) return;
        tried = true;
        Tscandlg* running = p.scanCommands().scandlg.get();
        p.mainCommands().scanDropped({"D:\\a.exe"});
        p.mainCommands().Collectfiledata1Click();
        // Nor Options (which says why), Update or a window's drop.
        EXPECT_FALSE(p.mainCommands().takesDrops());
        p.mainCommands().mdDropFilesFilesDroped({d / "a.exe"});
        p.mainCommands().Options1Click([&] { return optionsOpened = true; });
        p.mainCommands().updatebrnClick();
        EXPECT_EQ(p.scanCommands().scandlg.get(), running);
    };
    p.mainCommands().Collectfiledata1Click();
    EXPECT_TRUE(tried);
    EXPECT_FALSE(optionsOpened);
    EXPECT_THAT(ui.messages, ::testing::ElementsAre(
                                 "The options cannot be changed while a scan or a clean runs."));
    EXPECT_FALSE(p.mainCommands().commandrunning);
    EXPECT_EQ(ui.scanDialogChanges, 1);

    // A new scan leaves the earlier dialog unable to clean or show details.
    Tscandlg* first = p.scanCommands().scandlg.get();
    ASSERT_TRUE(first->cleanallbtnEnabled);
    ui.onProcessMessages = nullptr;
    p.mainCommands().scanDropped({"D:\\a.exe"});
    EXPECT_NE(p.scanCommands().scandlg.get(), first);
    EXPECT_FALSE(first->cleanbtnEnabled || first->cleanallbtnEnabled || first->detailsbtnEnabled);
}

TEST_F(MainWindowTest, ViewLogAndUpdateSayWhenTheirFileIsMissing) {
    installDatabase({});
    Program& p = start();
    changeOptions(
        [](optionsrec& options) { options.logoptions.filename = "C:\\nowhere\\log.txt"; });
    p.mainCommands().Viewlog1Click();
    p.mainCommands().updatebrnClick();
    EXPECT_THAT(ui.messages,
                ::testing::ElementsAre("The log file C:\\nowhere\\log.txt does not exist.",
                                       "The updater " + platform::updaterProgram().string() +
                                           " could not be started."));
}

TEST_F(MainWindowTest, ADropNamesWhatNoDriveReachesAndScansTheRest) {
    installDatabase({{"Alpha", {fingerprintOf("alpha")}}, {"Beta", {fingerprintOf("beta")}}});
    const auto d = env.mapDrive('d');
    writeHostFile(d / "a.exe", "alpha");
    writeHostFile(d / "b.exe", "beta");
    env.unmapDrive('z');  // which reaches every host folder
    const std::filesystem::path outside = env.makeFolder() / "x.exe";
    writeHostFile(outside, "alpha");
    Program& p = start();
    p.mainCommands().mdDropFilesFilesDroped({d / "a.exe", outside, d / "b.exe"});
    EXPECT_THAT(logLines(), ::testing::Contains("Dropped item outside the prefix's drives: " +
                                                outside.string()));
    EXPECT_THAT(ui.messages, ::testing::ElementsAre("No drive of the prefix reaches these dropped "
                                                    "items, so they are not scanned:\n" +
                                                    outside.string()));
    ASSERT_TRUE(p.scanCommands().scandlg);
    EXPECT_THAT(p.scanCommands().scandlg->trojansfoundlist,
                ::testing::UnorderedElementsAre("Alpha", "Beta"));

    // Only names no drive reaches: a message and no scan.
    ui.messages.clear();
    Tscandlg* scanned = p.scanCommands().scandlg.get();
    p.mainCommands().mdDropFilesFilesDroped({outside});
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(p.scanCommands().scandlg.get(), scanned);
}

TEST_F(MainWindowTest, StoppingRunningWorkEndsTheScanAtItsNextFile) {
    installDatabase({{"Alpha", {fingerprintOf("alpha")}}});
    const auto d = env.mapDrive('d');
    writeHostFile(d / "a.exe", "alpha");
    Program& p = start();
    p.mainCommands().drivescanlistClick(0);  // C:
    p.mainCommands().drivescanlistClick(1);  // D:
    ui.onProcessMessages = [&] {
        if (p.mainCommands().commandrunning) p.mainCommands().stopRunningWork();
    };
    p.mainCommands().Collectfiledata1Click();
    EXPECT_TRUE(p.engine().cancelled());
    EXPECT_THAT(logLines(), ::testing::Not(::testing::Contains("Scanning Drive D")));
    EXPECT_TRUE(p.scanCommands().scandlg->trojansfoundlist.empty());
}

TEST_F(MainWindowTest, OptionsAreStoredOnceOkConfirmsThemAndCancelReloadsThem) {
    installDatabase({});
    Program& p = start();
    const auto stored = [&](const char* name) {
        return registry.readString(platform::RegRoot::CurrentUser, kOptionsKey, name);
    };
    MainWindowCommands& commands = p.mainCommands();
    changeOptions([](optionsrec& options) { options.backup = true; });
    commands.Options1Click([] { return false; });  // Cancel or the close box
    EXPECT_NE(stored("backup"), "1");
    commands.Options1Click([] { return true; });
    EXPECT_EQ(stored("backup"), "1");

    // Cancel drops what the dialog and the command line's switches changed.
    changeOptions([](optionsrec& options) {
        options.backup = false;
        options.autoclean = true;
    });
    commands.cancelOptions();
    EXPECT_TRUE(p.options().backup);
    EXPECT_FALSE(p.options().autoclean);
    EXPECT_THAT(ui.messages, ::testing::IsEmpty());

    // A registry that cannot be written: said once, and the options hold for the session.
    writeHostFile(env.root() / "user.reg", "not a registry\n");
    changeOptions([](optionsrec& options) { options.autoclean = true; });
    commands.Options1Click([] { return true; });
    EXPECT_TRUE(p.options().autoclean);
    EXPECT_THAT(ui.messages, ::testing::ElementsAre("The options could not be stored in the "
                                                    "registry. They hold for this session only."));
    EXPECT_THAT(logLines(),
                ::testing::Contains("The options could not be stored in the registry."));
}

TEST(MainLayoutTest, FollowsTheWindowAndKeepsItsMinimum) {
    struct Case {
        int width, height;
        MainWindowLayout expected;
    };
    const Case cases[] = {
        // The design size: 414 × 326 outside, the list 168 wide.
        {414, 326, {414, 326, 393, 168, 159, 178}},
        // Narrower and lower than allowed: back to the minimum.
        {300, 100, {414, 326, 393, 168, 159, 178}},
        // Wider and higher: the list grows, the group box and the lines follow at once.
        {614, 426, {614, 426, 593, 368, 259, 378}},
    };
    for (const Case& c : cases) {
        const MainWindowLayout got = layoutMainWindow(c.width, c.height);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
        EXPECT_EQ(got.lineWidth, c.expected.lineWidth) << c.width;
        EXPECT_EQ(got.listWidth, c.expected.listWidth);
        EXPECT_EQ(got.listHeight, c.expected.listHeight);
        EXPECT_EQ(got.groupLeft, c.expected.groupLeft);
        // The lines end where the group box ends, less 10.
        EXPECT_EQ(got.lineWidth, got.groupLeft + 225 - 10);
    }
}

}  // namespace
}  // namespace velmora::test
