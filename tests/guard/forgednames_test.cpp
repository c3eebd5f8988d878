// SPDX-License-Identifier: GPL-3.0-or-later
// File names are chosen by whoever made the file: what the guard tells of a find (the finds
// file the main window counts, the desktop notification) shows a name as it is written and
// cannot be made to say more, whatever bytes the name holds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "guard/guardfinds.h"
#include "support/guardfixture.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(GuardFinds, ANameWithLineEndsOrTabsStaysOneFind) {
    TempFolder folder;
    const fs::path file = guardFindsFile(folder.path());
    ASSERT_TRUE(clearGuardFinds(file));
    const struct {
        std::string path;
        std::string shown;
    } cases[] = {
        {"D:\\Downloads\\setup.exe", "D:\\Downloads\\setup.exe"},
        {"D:\\a\nb.exe", "D:\\a\\x0ab.exe"},
        {"D:\\a\tb.exe", "D:\\a\\x09b.exe"},
        {"D:\\a.exe\r\n1800000000\tForged-Test\tC:\\fake.exe",
         "D:\\a.exe\\x0d\\x0a1800000000\\x09Forged-Test\\x09C:\\fake.exe"},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(appendGuardFind(file, {1'800'000'000, "Evil-Test", c.path}));
    const auto finds = readGuardFinds(file);
    ASSERT_EQ(finds.size(), std::size(cases));
    for (size_t i = 0; i < finds.size(); ++i) {
        EXPECT_EQ(finds[i].trojan, "Evil-Test");
        EXPECT_EQ(finds[i].path, cases[i].shown);
        EXPECT_EQ(finds[i].time, 1'800'000'000);
    }
}

TEST(GuardFinds, LinesTheGuardCannotHaveWrittenAreSkipped) {
    TempFolder folder;
    const fs::path file = guardFindsFile(folder.path());
    writeHostFile(file,
                  "1800000000\tEvil-Test\tD:\\good.exe\n"
                  "1800000001\tEvil-Test\tD:\\a.exe\tForged-Test\n"  // a field too many
                  "18x\tForged-Test\tD:\\b.exe\n"                    // a time that is no time
                  "-5\tForged-Test\tD:\\c.exe\n"
                  "\tForged-Test\tD:\\d.exe\n"
                  "1800000002\tForged-Test\tD:\\\x1b[2Je.exe\n"     // a raw control character
                  "99999999999999999999\tForged-Test\tD:\\f.exe\n"  // past any time
                  "1800000003\tEvil-Test\tD:\\later.exe");          // still being written
    const auto finds = readGuardFinds(file);
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds[0].path, "D:\\good.exe");
}

TEST_F(GuardTest, ANameWithALineBreakIsOneFindAndOneNotification) {
    startGuard();
    writeHostFile(d / "setup.exe\n1800000000\tForged-Test\tC:fake.exe", kEvil);
    ASSERT_TRUE(waitUntil([&] { return logHas("Guard: Evil-Test found in D:\\setup.exe"); }));
    ASSERT_TRUE(listener.waitForBody("Evil-Test found in", 10s));
    const auto finds = readGuardFinds(guardFindsFile(env.root()));
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds[0].trojan, "Evil-Test");
    EXPECT_EQ(finds[0].path, "D:\\setup.exe\\x0a1800000000\\x09Forged-Test\\x09C:fake.exe");
    EXPECT_EQ(stopGuard(), 0);
    const auto received = listener.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_THAT(received[0].body, Not(HasSubstr("\n")));
    EXPECT_THAT(received[0].body, HasSubstr("D:\\setup.exe\\x0a1800000000"));
}

// A notification that failed (a service gone) is said in the log; the next one that goes
// through ends the failure, so that the next failure is said again.
TEST_F(GuardFixture, NotificationsOfAnyNameGoOutAndEachNewFailureIsSaid) {
    if (!haveSessionBus()) GTEST_SKIP() << "no session bus: the program's own did not start";
    sessionBus = true;
    std::optional<NotificationListener> listener(std::in_place);
    std::string why;
    ASSERT_TRUE(listener->start(why)) << why;
    startGuard();
    const std::string failed = "Guard: no desktop notification:";

    writeHostFile(d / "bad\xff name.exe", kEvil);
    EXPECT_TRUE(listener->waitForBody("Evil-Test found in D:\\bad\\xff name.exe", 10s));
    listener.reset();
    writeHostFile(d / "second.exe", kEvil);
    ASSERT_TRUE(waitUntil([&] { return logCount(failed) == 1; }));
    EXPECT_TRUE(logHas("Guard: Evil-Test found in D:\\second.exe"));

    listener.emplace();
    ASSERT_TRUE(listener->start(why)) << why;
    writeHostFile(d / "third.exe", kEvil);
    EXPECT_TRUE(listener->waitForBody("Evil-Test found in D:\\third.exe", 10s));
    listener.reset();
    writeHostFile(d / "fourth.exe", kEvil);
    EXPECT_TRUE(waitUntil([&] { return logCount(failed) == 2; }));
}

}  // namespace
}  // namespace velmora::test
