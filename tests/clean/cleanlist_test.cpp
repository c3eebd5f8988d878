#include <gtest/gtest.h>

#include "support/programfixture.h"

namespace velmora::test {
namespace {

using platform::RegRoot;

TEST(ParseRegRoot, RecognisesTheFourUpperCasePrefixesOnly) {
    struct Case {
        const char* path;
        const char* rest;
        const char* rootname;
        RegRoot root;
    } cases[] = {
        {"HKLM\\Software\\X", "\\Software\\X", "HKEY_LOCAL_MACHINE", RegRoot::LocalMachine},
        {"HKCU\\Run", "\\Run", "HKEY_CURRENT_USER", RegRoot::CurrentUser},
        {"HKCR\\exefile", "\\exefile", "HKEY_CLASSES_ROOT", RegRoot::ClassesRoot},
        {"HKCC", "", "HKEY_CURRENT_CONFIG", RegRoot::CurrentConfig},
        {"hklm\\Software", "", "", RegRoot::None},
        {"HKEY_LOCAL_MACHINE\\Software", "", "", RegRoot::None},
    };
    for (const Case& c : cases) {
        std::string name;
        RegRoot root = RegRoot::None;
        EXPECT_EQ(parseregroot(c.path, name, root), c.rest) << c.path;
        EXPECT_EQ(name, c.rootname) << c.path;
        EXPECT_EQ(root, c.root) << c.path;
    }
}

class CleanListTest : public ProgramFixture {
  protected:
    Program& startWith(std::vector<std::string> cleaners) {
        installDatabase({{"Beta", {"b"}, cleaners}, {"alpha", {"a"}}});
        Program& p = start();
        p.scanCommands().scandlg = std::make_unique<Tscandlg>();
        return p;
    }
};

TEST_F(CleanListTest, BuildsConcreteInstructionsAndExtendsOnFurtherFinds) {
    Program& p = startWith({"1,x", "2,x,HKLM\\Run", "3,HKCU\\Software\\Bad", "5,C:\\a,C:\\b",
                            "6,value,HKCR\\key", "9,x"});
    p.cleaner().addcleanrecord(0, "C:\\one\\b.exe");
    p.cleaner().addcleanrecord(1, "C:\\a.exe");
    p.cleaner().addcleanrecord(0, "C:\\two\\c.exe");

    EXPECT_EQ(p.scanCommands().scandlg->trojansfoundlist,
              (std::vector<std::string>{"alpha", "Beta"}));
    ASSERT_EQ(p.cleaner().cleanlist.count(), 2);
    const tcleanlistrec& beta = p.cleaner().cleanlist.entry[0];
    ASSERT_EQ(beta.count(), 9);  // six, then kinds 1 to 3 again for the second file
    EXPECT_EQ(beta.cleaners[0].target, "C:\\one\\b.exe");
    EXPECT_EQ(beta.cleaners[1].target, "b.exe");
    EXPECT_EQ(beta.cleaners[1].param, "\\Run");
    EXPECT_EQ(beta.cleaners[1].rootname, "HKEY_LOCAL_MACHINE");
    EXPECT_EQ(beta.cleaners[2].target, "\\Software\\Bad");
    EXPECT_EQ(beta.cleaners[3].param, "C:\\b");
    EXPECT_EQ(beta.cleaners[4].target, "value");
    EXPECT_EQ(beta.cleaners[4].root, RegRoot::ClassesRoot);
    EXPECT_EQ(beta.cleaners[5].id, 9);
    EXPECT_TRUE(beta.cleaners[5].target.empty());
    EXPECT_EQ(beta.cleaners[6].target, "C:\\two\\c.exe");
    EXPECT_EQ(beta.cleaners[7].target, "c.exe");
    EXPECT_TRUE(p.trojans.trojan[0].listed);
    EXPECT_FALSE(beta.remote);
}

TEST_F(CleanListTest, NetworkDrivesAreRemoteOnlyByTheirExactLetter) {
    Program& p = startWith({"1,x"});
    p.cleaner().addcleanrecord(0, "c:\\lower.exe");
    p.cleaner().addcleanrecord(1, "\\\\server\\share\\x.exe");
    EXPECT_FALSE(p.cleaner().cleanlist.entry[0].remote);
    EXPECT_FALSE(p.cleaner().cleanlist.entry[1].remote);
}

TEST_F(CleanListTest, AFullListLogsTheTrojanItCannotTake) {
    Program& p = startWith({});
    for (int i = 0; i < 501; ++i) {
        p.cleaner().cleanlist.entry.emplace_back().name = "filler" + std::to_string(i);
    }
    p.cleaner().addcleanrecord(0, "C:\\b.exe");
    EXPECT_EQ(p.cleaner().cleanlist.count(), 501);
    EXPECT_TRUE(p.scanCommands().scandlg->trojansfoundlist.empty());
    EXPECT_EQ(logLines().back(), "The clean list is full: Beta is not listed for cleaning.");
    EXPECT_EQ(p.scanCommands().scandlg->ProblemReport,
              (std::vector<std::string>{
                  "C:\\b.exe", "PROBLEM: The clean list is full: Beta is not listed for cleaning.",
                  "SOLUTION: Clean what was found, then scan again.", ""}));
}

// One damaged byte can turn a trojan's own key into a key every Windows needs: such lines
// are refused at load, logged, and shown as problems once the trojan is found.
TEST_F(CleanListTest, UnsafeCleanersAreRefusedAtLoadAndReportedWhenFound) {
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

    EXPECT_EQ(p.trojans.trojan[0].cleanercount(), int(kept.size()));
    EXPECT_EQ(p.trojans.trojan[0].refused.size(), refused.size());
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
