// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "log/logmaintenance.h"
#include "log/logtext.h"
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

// A crafted file name must not split a log line or forge another one.
TEST(LogText, ControlCharactersAreEscapedAndEverythingElseKept) {
    EXPECT_EQ(escapeControls("C:\\a\nb\r\x01\x1f\x7f\t\xe9.exe"),
              "C:\\a\\x0ab\\x0d\\x01\\x1f\\x7f\\x09\xe9.exe");
    EXPECT_EQ(escapeControls(std::string("nul\0end", 7)), "nul\\x00end");
}

TEST_F(SessionLogTest, ALineBreakInATextStaysInsideItsLine) {
    std::filesystem::create_directories(env.host("C:\\") / "logs");
    log.WriteLog("Found C:\\evil\n[01/01/01 00:00:00] Scan Complete");
    const std::vector<std::string> lines = platform::splitLines(env.readFile(settings.filename));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("evil\\x0a[01/01/01"), std::string::npos);
}

// A link planted at the log's name is not followed (a root run would append to whatever it
// names), and a log that cannot be written is said once.
TEST_F(SessionLogTest, ALinkOrAFolderAtTheLogsNameIsSaidOnceAndNotFollowed) {
    const auto logs = env.host("C:\\") / "logs";
    std::filesystem::create_directories(logs);
    env.writeFile("C:\\target.txt", "kept");
    std::filesystem::create_symlink(env.host("C:\\target.txt"), logs / "session.txt");
    std::vector<std::string> said;
    log.onUnwritable([&](const std::string& text) { said.push_back(text); });
    log.WriteLog("one");
    log.WriteLog("two");
    EXPECT_EQ(env.readFile("C:\\target.txt"), "kept");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0],
              "The session log could not be written to C:\\logs\\session.txt: it is a "
              "symbolic link.");

    SessionLog other{prefix(), [this]() -> const logoptionsrec& { return settings; }};
    std::filesystem::remove(logs / "session.txt");
    std::filesystem::create_directory(logs / "session.txt");
    said.clear();
    other.onUnwritable([&](const std::string& text) { said.push_back(text); });
    other.WriteLog("one");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("Is a directory"), std::string::npos);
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

// C1 controls act on a terminal as C0 ones do (U+009B starts a control sequence, as ESC [
// does): the character in UTF-8 and a byte of that range outside of UTF-8 are both escaped,
// while letters whose UTF-8 holds such bytes stay as they are.
TEST(LogText, C1ControlsAreEscapedAsCharactersAndAsLoneBytes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        // U+009B, U+0080, U+0085 (next line), U+009F
        {"a\xc2\x9bH\xc2\x80\xc2\x85\xc2\x9f", "a\\xc2\\x9bH\\xc2\\x80\\xc2\\x85\\xc2\\x9f"},
        // lone bytes, a cut sequence, an overlong one
        {"a\x9bH \x80 \xe2\x82 \xe0\x80\x80", "a\\x9bH \\x80 \xe2\\x82 \xe0\\x80\\x80"},
        // é, €, ğ, 😀, a no-break space
        {"\xc3\xa9 \xe2\x82\xac \xc4\x9f \xf0\x9f\x98\x80 \xc2\xa0",
         "\xc3\xa9 \xe2\x82\xac \xc4\x9f \xf0\x9f\x98\x80 \xc2\xa0"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(escapeControls(text), escaped) << text;
}

}  // namespace
}  // namespace velmora::test
