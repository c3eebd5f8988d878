// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/enginefixture.h"

namespace velmora::test {
namespace {

TEST(Fingerprint, HashesTheHeadWithNulsAsDotsAndOneDotMore) {
    EXPECT_EQ(fingerprintOf("abc"), "ab7e39cf071e7eb3c54bbd95df8ee9fe");
    EXPECT_EQ(fingerprintOf(std::string("a\0c", 3)), "23888fa44614f348df6d390d4ea38aa5");
    EXPECT_EQ(fingerprintOf("a.c"), fingerprintOf(std::string("a\0c", 3)));
    const std::string head(10240, 'x');
    EXPECT_EQ(fingerprintOf(head + "tail"), fingerprintOf(head));
    EXPECT_NE(fingerprintOf(head), fingerprintOf(std::string(10239, 'x')));
}

class LookupTest : public EngineFixture {};

TEST_F(LookupTest, ReportsEveryMatchingSlotInTableOrder) {
    const std::string body = "MZ shared body";
    const std::string fp = fingerprintOf(body);
    std::string upper = fp;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    env.writeFile("C:\\f.exe", body);
    env.writeFile("C:\\empty.exe", "");
    startEngines({{"One", {fingerprintOf("x"), fp, fp}}, {"Upper", {upper}}, {"Two", {fp}}});
    startScanDialog();
    engine().check("C:\\f.exe");
    const std::string previous = engine().lastFingerprint();
    engine().check("C:\\empty.exe");  // no Fingerprint, no report, no problem
    EXPECT_EQ(engine().lastFingerprint(), previous);
    EXPECT_EQ(scanDialog().trojansfoundlist, (std::vector<std::string>{"One", "Two"}));
    ASSERT_EQ(cleaner().cleanlist.count(), 2);
    EXPECT_EQ(cleaner().cleanlist.entry[0].name, "One");
    EXPECT_TRUE(scanDialog().ProblemReport.empty());
    int constructed = 0;
    for (const std::string& line : logLines()) {
        constructed += line.rfind("Constructing Cleaner Record for ", 0) == 0;
    }
    EXPECT_EQ(constructed, 3);  // twice for One, once for Two
}

TEST_F(LookupTest, FilterDecisions) {
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "ignorecount", "2");
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "ignore0", "*.txt");
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "ignore1",
                          "c:\\windows\\notepad.exe");
    startEngines({{"T", {"0"}, {}, {"excluded.exe"}}});
    startScanDialog();
    struct Case {
        const char* path;
        bool accepted;
    } cases[] = {
        {"D:\\GAMES\\RUN.EXE", false},   // .exe lies inside an ignore entry
        {"D:\\data\\notes.TXT", false},  // .txt found inside "*.txt"
        {"D:\\data\\lib.DLL", true},
        {"D:\\data\\Excluded.exe", false},  // the lower-cased name is an exception
        {"D:\\data\\page.html", true},
        {"D:\\data\\noext", false},
        {"D:\\data.d\\noext", false},       // a dot in a folder is no extension
        {"C:\\WINDOWS\\other.com", false},  // the folder lies inside an ignore entry
    };
    for (const Case& c : cases) {
        const size_t problems = scanDialog().ProblemReport.size();
        engine().check(c.path);
        // None of the files is there: one the filter passes is one the scan could not open.
        EXPECT_EQ(scanDialog().ProblemReport.size() > problems, c.accepted) << c.path;
    }
    EXPECT_EQ(engine().counts().scancount, static_cast<long>(std::size(cases)));
}

}  // namespace
}  // namespace velmora::test
