// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/enginefixture.h"
#include "support/remotefolder.h"

namespace velmora::test {
namespace {

using platform::RegRoot;

// parseregroot returns the path after an HKLM, HKCU, HKCR or HKCC prefix and fills in the long
// root name and the enum; a lowercase or long-form prefix gives an empty rest, an empty name and
// RegRoot::None.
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
        // HKCC alone also gives an empty rest, so the returned text cannot tell a bare root from a
        // failure; the name and root can.
        EXPECT_EQ(parseregroot(c.path, name, root), c.rest) << c.path;
        EXPECT_EQ(name, c.rootname) << c.path;
        EXPECT_EQ(root, c.root) << c.path;
    }
}

class CleanListTest : public EngineFixture {
  protected:
    // Beta is trojan 0 and carries the given cleaner lines, and alpha is trojan 1 with none,
    // matching the indexes passed to addcleanrecord.
    void startWith(std::vector<std::string> cleaners) {
        startEngines({{"Beta", {"b"}, cleaners}, {"alpha", {"a"}}});
        startScanDialog();
    }
};

TEST_F(CleanListTest, BuildsConcreteInstructionsAndExtendsOnFurtherFinds) {
    startWith({"1,x", "2,x,HKLM\\Run", "3,HKCU\\Software\\Bad", "5,C:\\a,C:\\b",
               "6,value,HKCR\\key", "9,x"});
    // Beta's first find builds its entry: kind 1 takes the whole found path, kind 2 takes the
    // file's name with HKLM\Run split into root name and param, and kind 9 keeps its id with an
    // empty target.
    cleaner().addcleanrecord(0, "C:\\one\\b.exe");
    cleaner().addcleanrecord(1, "C:\\a.exe");
    // A second find of Beta extends its existing entry instead of adding a new one, so the list
    // still holds two entries.
    cleaner().addcleanrecord(0, "C:\\two\\c.exe");

    // The list is sorted ignoring case: alpha comes before Beta, though in plain byte order B
    // sorts before a.
    EXPECT_EQ(scanDialog().trojansfoundlist, (std::vector<std::string>{"alpha", "Beta"}));
    ASSERT_EQ(cleaner().cleanlist.count(), 2);
    const tcleanlistrec& beta = cleaner().cleanlist.entry[0];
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
    EXPECT_TRUE(trojans().trojan[0].listed);
    EXPECT_FALSE(beta.remote);
}

TEST_F(CleanListTest, NetworkDrivesAreRemoteOnlyByTheirExactLetter) {
    startEngines({{"Beta", {"b"}, {"1,x"}}, {"alpha", {"a"}}, {"Gamma", {"g"}}, {"Delta", {"d"}}});
    startScanDialog();
    cleaner().addcleanrecord(0, "c:\\lower.exe");
    cleaner().addcleanrecord(1, "\\\\server\\share\\x.exe");
    // A lowercase local drive and a UNC path are both taken as not remote.
    EXPECT_FALSE(cleaner().cleanlist.entry[0].remote);
    EXPECT_FALSE(cleaner().cleanlist.entry[1].remote);

    // N: reaches a share mounted over the network: a find there is cleaned as remote, named by
    // its exact letter only.
    RemoteFolder share;
    std::string why;
    // Without a network share the remote case cannot be set up, so the test is skipped.
    if (!share.start(why)) GTEST_SKIP() << why;
    env.mapDriveTo('n', share.path());
    cleaner().addcleanrecord(2, "N:\\share\\g.exe");
    cleaner().addcleanrecord(3, "n:\\share\\d.exe");
    ASSERT_EQ(cleaner().cleanlist.count(), 4);
    EXPECT_TRUE(cleaner().cleanlist.entry[2].remote);
    EXPECT_FALSE(cleaner().cleanlist.entry[3].remote);
}

TEST_F(CleanListTest, AFullListLogsTheTrojanItCannotTake) {
    startWith({});
    // 501 fillers already fill the list, so Beta's find is refused: the count stays 501 and
    // nothing reaches the found list.
    for (int i = 0; i < 501; ++i) {
        cleaner().cleanlist.entry.emplace_back().name = "filler" + std::to_string(i);
    }
    cleaner().addcleanrecord(0, "C:\\b.exe");
    EXPECT_EQ(cleaner().cleanlist.count(), 501);
    EXPECT_TRUE(scanDialog().trojansfoundlist.empty());
    EXPECT_EQ(logLines().back(), "The clean list is full: Beta is not listed for cleaning.");
    // The refused find's report starts with the found path, not the trojan name, then gives the
    // problem, the solution and an empty closing line.
    EXPECT_EQ(scanDialog().ProblemReport,
              (std::vector<std::string>{
                  "C:\\b.exe", "PROBLEM: The clean list is full: Beta is not listed for cleaning.",
                  "SOLUTION: Clean what was found, then scan again.", ""}));
}

}  // namespace
}  // namespace velmora::test
