// The scan dialog's model and commands.

#include <gtest/gtest.h>

#include "support/programfixture.h"

namespace velmora::test {
namespace {

class ScanDialogTest : public ProgramFixture {
  protected:
    // Beta, trojan 0, is found twice and alpha once; the dialog is set before the finds, which
    // fill its found list.
    Program& withFinds() {
        installDatabase({{"Beta", {"b"}, {"1,x"}}, {"alpha", {"a"}}});
        Program& p = start();
        p.scanCommands().scandlg = std::make_unique<Tscandlg>();
        p.cleaner().addcleanrecord(0, "C:\\one.exe");
        p.cleaner().addcleanrecord(1, "C:\\two.exe");
        p.cleaner().addcleanrecord(0, "C:\\three.exe");
        return p;
    }
};

TEST_F(ScanDialogTest, FoundListSortsIgnoringCaseAndDetailsFollowDiscovery) {
    Program& p = withFinds();
    EXPECT_EQ(p.scanCommands().scandlg->trojansfoundlist,
              (std::vector<std::string>{"alpha", "Beta"}));
    // Details follow the order of discovery, Beta first with each of its paths, while the found
    // list is sorted; alpha lists no paths here.
    EXPECT_EQ(p.scanCommands().detailsText(),
              "Beta\r\n * C:\\one.exe\r\n * C:\\three.exe\r\n\r\nalpha\r\n\r\n");
    p.cleaner().cleanlist.entry[0].cleaned = true;
    // Once Beta's entry is cleaned, its paths give way to a single Cleaned line.
    EXPECT_EQ(p.scanCommands().detailsText(), "Beta\r\n * Cleaned\r\n\r\nalpha\r\n\r\n");
}

TEST_F(ScanDialogTest, ChoosingALineEnablesCleaningOnlyForUncleanedEntries) {
    Program& p = withFinds();
    // Index 1 is Beta because the found list is sorted as alpha, Beta.
    p.scanCommands().scandlg->selected = 1;  // Beta
    p.scanCommands().trojansfoundlistClick();
    EXPECT_TRUE(p.scanCommands().scandlg->cleanbtnEnabled &&
                p.scanCommands().scandlg->cleanallbtnEnabled);
    EXPECT_EQ(p.scanCommands().tinfodbbtnClick(), "Beta");
    p.cleaner().cleanlist.entry[0].cleaned = true;
    p.scanCommands().trojansfoundlistClick();
    EXPECT_FALSE(p.scanCommands().scandlg->cleanbtnEnabled ||
                 p.scanCommands().scandlg->cleanallbtnEnabled);
}

TEST_F(ScanDialogTest, StopDuringAScanLogsAndKeepsTheDialog) {
    Program& p = withFinds();
    // Before the caption reads Close, the button cancels the engine and logs the interruption
    // without closing anything.
    p.scanCommands().CancelBtnClick();
    EXPECT_TRUE(p.engine().cancelled);
    EXPECT_EQ(logLines().back(), "Scan Interrupted");
    EXPECT_FALSE(p.closeRequested);

    // With the caption set to Close, the same button re-enables the main window.
    p.scanCommands().scandlg->setstopcaption("&Close");
    p.mainwindow.enabled = false;
    p.scanCommands().CancelBtnClick();
    EXPECT_TRUE(p.mainwindow.enabled);
    EXPECT_FALSE(p.closeRequested);  // an interactive scan: only the dialog closes
}

TEST_F(ScanDialogTest, CloseAfterACommandLineScanEndsTheProgram) {
    installDatabase({});
    // Scan paths given to makeProgram make this a command-line scan, where Close asks the whole
    // program to end.
    Program& p = makeProgram({.paths = {"C:\\nothing"}});
    p.scanCommands().scandlg = std::make_unique<Tscandlg>();
    p.scanCommands().scandlg->setstopcaption("&Close");
    p.scanCommands().CancelBtnClick();
    EXPECT_TRUE(p.closeRequested);
}

}  // namespace
}  // namespace velmora::test
