// SPDX-License-Identifier: GPL-3.0-or-later
// The scan dialog's model and commands.

#include <gtest/gtest.h>

#include "support/enginefixture.h"

namespace velmora::test {
namespace {

// Three of the four tests start from withFinds, the same two trojans with three finds; the
// command-line test builds its own engines instead.
class ScanDialogTest : public EngineFixture {
  protected:
    // Trojan index 0 is "Beta" and index 1 is "alpha", in the order startEngines gets them. Beta's
    // finds are recorded as entries 0 and 2 of the clean list, around alpha's entry 1.
    void withFinds() {
        startEngines({{"Beta", {"b"}, {"1,x"}}, {"alpha", {"a"}}});
        startScanDialog();
        cleaner().addcleanrecord(0, "C:\\one.exe");
        cleaner().addcleanrecord(1, "C:\\two.exe");
        cleaner().addcleanrecord(0, "C:\\three.exe");
    }
};

// The found list orders by name without case, so "alpha" comes before "Beta". The details text
// keeps the trojans in the order their finds came: Beta with its two files, then alpha. Once entry
// 0 is marked cleaned, Beta's file lines give way to a single "Cleaned" line.
TEST_F(ScanDialogTest, FoundListSortsIgnoringCaseAndDetailsFollowDiscovery) {
    withFinds();
    EXPECT_EQ(scanDialog().trojansfoundlist, (std::vector<std::string>{"alpha", "Beta"}));
    EXPECT_EQ(scanCommands().detailsText(),
              "Beta\r\n * C:\\one.exe\r\n * C:\\three.exe\r\n\r\nalpha\r\n\r\n");
    cleaner().cleanlist.entry[0].cleaned = true;
    EXPECT_EQ(scanCommands().detailsText(), "Beta\r\n * Cleaned\r\n\r\nalpha\r\n\r\n");
}

TEST_F(ScanDialogTest, ChoosingALineEnablesCleaningOnlyForUncleanedEntries) {
    withFinds();
    // Row 1 of the sorted list is Beta, because alpha sorts first.
    scanDialog().selected = 1;  // Beta
    scanCommands().trojansfoundlistClick();
    EXPECT_TRUE(scanDialog().cleanbtnEnabled && scanDialog().cleanallbtnEnabled);
    EXPECT_EQ(scanCommands().tinfodbbtnClick(), "Beta");
    cleaner().cleanlist.entry[0].cleaned = true;
    scanCommands().trojansfoundlistClick();
    EXPECT_FALSE(scanDialog().cleanbtnEnabled || scanDialog().cleanallbtnEnabled);
}

TEST_F(ScanDialogTest, StopDuringAScanLogsAndKeepsTheDialog) {
    withFinds();
    // The button still has its stop role here. It cancels the engine and logs the interruption,
    // but asks for no close.
    scanCommands().CancelBtnClick();
    EXPECT_TRUE(engine().cancelled());
    EXPECT_EQ(logLines().back(), "Scan Interrupted");
    EXPECT_FALSE(closeRequested());

    // With the caption changed to "&Close", the same button closes the dialog instead. It enables
    // the main window again after the test disabled it.
    scanDialog().setstopcaption("&Close");
    mainWindow().enabled = false;
    scanCommands().CancelBtnClick();
    EXPECT_TRUE(mainWindow().enabled);
    EXPECT_FALSE(closeRequested());  // an interactive scan: only the dialog closes
}

TEST_F(ScanDialogTest, CloseAfterACommandLineScanEndsTheProgram) {
    // The engines are rebuilt for a run started from the command line. Close then asks for the
    // whole program to end, not just the dialog.
    remakeEngines(true);  // a run that scans what its command line names
    startScanDialog();
    scanDialog().setstopcaption("&Close");
    scanCommands().CancelBtnClick();
    EXPECT_TRUE(closeRequested());
}

}  // namespace
}  // namespace velmora::test
