#include <gtest/gtest.h>
#include <sys/stat.h>

#include "log/logmaintenance.h"
#include "log/sessionlog.h"
#include "platform/textlines.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

class SessionLogTest : public PrefixTest {
  protected:
    logoptionsrec settings{true, "C:\\logs\\session.txt", true, 100};
    SessionLog log{prefix(), [this]() -> const logoptionsrec& { return settings; }};
};

TEST_F(SessionLogTest, AppendsTimeStampedLinesAndCreatesTheFile) {
    std::filesystem::create_directories(env.host("C:\\") / "logs");
    log.WriteLog("first");
    log.WriteLog("");
    const std::vector<std::string> lines = platform::splitLines(env.readFile(settings.filename));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].front(), '[');
    EXPECT_EQ(lines[0].substr(lines[0].size() - 7), "] first");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 2), "] ");
    EXPECT_EQ(env.readFile(settings.filename).substr(env.readFile(settings.filename).size() - 2),
              "\r\n");
}

TEST_F(SessionLogTest, LogOffOrAMissingFolderWritesNothingAndNeverFails) {
    settings.log = false;
    log.WriteLog("nothing");
    EXPECT_FALSE(env.exists(settings.filename));
    settings.log = true;
    log.WriteLog("lost");  // C:\logs does not exist
    EXPECT_FALSE(env.exists(settings.filename));
}

TEST(LogMaintenance, TrimsWholeLinesFromTheFrontUntilBelowTheLimit) {
    const auto run = [](std::vector<std::string> lines, long long limit) {
        trimLines(lines, limit);
        return lines;
    };
    EXPECT_EQ(run({"aaaa", "bbbb"}, 8), std::vector<std::string>{"bbbb"});  // at the limit
    EXPECT_EQ(run({"aaaa", "bbb"}, 8), (std::vector<std::string>{"aaaa", "bbb"}));
    EXPECT_TRUE(run({"a", "b"}, 0).empty());

    std::vector<std::string> hundred(1100, std::string(100, 'x'));
    EXPECT_EQ(trimLines(hundred, 102400), 77u);
    EXPECT_EQ(hundred.size(), 1023u);
}

TEST(LogMaintenance, SplitsAtEveryKindOfLineEnd) {
    EXPECT_EQ(platform::splitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(platform::splitLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
}

}  // namespace
}  // namespace velmora::test
