// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up's database load refuses unsafe cleaning lines: they are logged as the
// database is loaded and reported once the trojan is found.

#include <gtest/gtest.h>

#include "support/programfixture.h"

namespace velmora::test {
namespace {

class LoadDatabaseTest : public ProgramFixture {
  protected:
    Program& startWith(std::vector<std::string> cleaners) {
        installDatabase({{"Beta", {"b"}, cleaners}, {"alpha", {"a"}}});
        Program& p = start();
        p.scanCommands().scandlg = std::make_unique<Tscandlg>();
        return p;
    }
};

// One damaged byte can turn a trojan's own key into a key every Windows needs: such lines
// are refused at load, logged, and shown as problems once the trojan is found.
TEST_F(LoadDatabaseTest, UnsafeCleanersAreRefusedAtLoadAndReportedWhenFound) {
    const std::vector<std::string> refused = {
        "3,HKCU",
        "3,HKCU\\Software",
        "3,HKLM\\\\System\\",
        "3,HKLM\\software\\microsoft",
        "3,HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
        "3,HKCR\\exefile",
        "3,HKCR",
        "2, ,HKLM\\Run",
        "1,C:\\",
        "1,D:",
        "1,%windir%",
        "1,C:\\temp\\..",
        "5,%sysdir%,C:\\x",
    };
    const std::vector<std::string> kept = {
        "3,HKCU\\Software\\EvilCorp",
        "3,HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Evil",
        "3,HKCR\\evilfile",
        "2,x,HKLM\\Run",
        "1,%windir%evil.exe",
        "5,C:\\a,C:\\b",
        "6,value,HKCR\\exefile\\shell\\open\\command",
    };
    std::vector<std::string> all = refused;
    all.insert(all.end(), kept.begin(), kept.end());
    Program& p = startWith(all);

    EXPECT_EQ(p.trojans().trojan[0].cleanercount(), int(kept.size()));
    EXPECT_EQ(p.trojans().trojan[0].refused.size(), refused.size());
    const std::string log = logText();
    EXPECT_NE(log.find("The cleaner line \"3,HKCU\\Software\" of Beta was refused: it removes a "
                       "top-level key of a registry root."),
              std::string::npos);
    EXPECT_NE(log.find("The cleaner line \"3,HKLM\\software\\microsoft\" of Beta was refused: it "
                       "removes a registry key that Windows needs."),
              std::string::npos);
    EXPECT_TRUE(p.scanCommands().scandlg->ProblemReport.empty());

    p.cleaner().addcleanrecord(0, "C:\\b.exe");
    p.cleaner().addcleanrecord(0, "C:\\c.exe");  // a second find repeats no problem
    ASSERT_EQ(p.scanCommands().scandlg->ProblemReport.size(), 5 * refused.size());
    EXPECT_EQ(p.scanCommands().scandlg->ProblemReport[0], "Beta");
    EXPECT_EQ(p.scanCommands().scandlg->ProblemReport[1],
              "3,HKCU (it removes a whole registry root)");
    EXPECT_EQ(p.scanCommands().scandlg->ProblemReport[2],
              "PROBLEM: This cleaning instruction of the trojan database was refused as unsafe.");
}

}  // namespace
}  // namespace velmora::test
