// The scan dialog's model and commands.

#include <gtest/gtest.h>

#include "support/programfixture.h"

namespace velmora::test {
namespace {

class ScanDialogTest : public ProgramFixture {
  protected:
    Program& withFinds() {
        installDatabase({{"Beta", {"b"}, {"1,x"}}, {"alpha", {"a"}}});
        Program& p = start();
        p.scandlg = std::make_unique<Tscandlg>();
        p.addcleanrecord(0, "C:\\one.exe");
        p.addcleanrecord(1, "C:\\two.exe");
        p.addcleanrecord(0, "C:\\three.exe");
        return p;
    }
};

TEST_F(ScanDialogTest, FoundListSortsIgnoringCaseAndDetailsFollowDiscovery) {
    Program& p = withFinds();
    EXPECT_EQ(p.scandlg->trojansfoundlist, (std::vector<std::string>{"alpha", "Beta"}));
    EXPECT_EQ(p.detailsText(), "Beta\r\n * C:\\one.exe\r\n * C:\\three.exe\r\n\r\nalpha\r\n\r\n");
    p.cleanlist.entry[0].cleaned = true;
    EXPECT_EQ(p.detailsText(), "Beta\r\n * Cleaned\r\n\r\nalpha\r\n\r\n");
}

TEST_F(ScanDialogTest, ChoosingALineEnablesCleaningOnlyForUncleanedEntries) {
    Program& p = withFinds();
    p.scandlg->selected = 1;  // Beta
    p.trojansfoundlistClick();
    EXPECT_TRUE(p.scandlg->cleanbtnEnabled && p.scandlg->cleanallbtnEnabled);
    EXPECT_EQ(p.tinfodbbtnClick(), "Beta");
    p.cleanlist.entry[0].cleaned = true;
    p.trojansfoundlistClick();
    EXPECT_FALSE(p.scandlg->cleanbtnEnabled || p.scandlg->cleanallbtnEnabled);
}

TEST_F(ScanDialogTest, StopDuringAScanLogsAndKeepsTheDialog) {
    Program& p = withFinds();
    p.CancelBtnClick();
    EXPECT_TRUE(p.cancelled);
    EXPECT_EQ(logLines().back(), "Scan Interrupted");
    EXPECT_FALSE(p.closeRequested);

    p.scandlg->setstopcaption("&Close");
    p.mainwindow.enabled = false;
    p.CancelBtnClick();
    EXPECT_TRUE(p.mainwindow.enabled);
    EXPECT_FALSE(p.closeRequested);  // an interactive scan: only the dialog closes
}

TEST_F(ScanDialogTest, CloseAfterACommandLineScanEndsTheProgram) {
    installDatabase({});
    Program& p = makeProgram({"C:\\nothing"});
    p.scandlg = std::make_unique<Tscandlg>();
    p.scandlg->setstopcaption("&Close");
    p.CancelBtnClick();
    EXPECT_TRUE(p.closeRequested);
}

}  // namespace
}  // namespace velmora::test
