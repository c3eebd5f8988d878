// SPDX-License-Identifier: GPL-3.0-or-later
// Closing the session: the log is trimmed behind the shutdown window, then ends its session.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/programfixture.h"

namespace velmora::test {
namespace {

// Exercises the close sequence on a started program: FormCloseQuery trims the log file and
// FormClose then ends the session. The started() helper installs an empty database, sets the "K"
// option to "1" and starts the program quietly. The tests then write log text by hand, call the
// close steps and check the file bytes, the shutdown progress fields on the ui double and the
// program's final state.
class CloseTest : public ProgramFixture {
  protected:
    const std::string log = "C:\\Program Files\\Velmora\\logfile.txt";

    Program& started() {
        installDatabase({});
        env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "K", "1");
        return start({.quiet = true});
    }
};

TEST_F(CloseTest, TrimsToTheLimitThenWritesTheLastLine) {
    Program& p = started();
    env.writeFile(
        log, std::string(1000, 'a') + "\n" + std::string(20, 'b') + "\n" + std::string(30, 'c'));
    // The file holds 1000 + 20 + 30 bytes of line text; the expectations put the limit at 1024, so
    // only the first line goes and the kept lines are rewritten with CRLF ends.
    p.FormCloseQuery();
    EXPECT_EQ(env.readFile(log), std::string(20, 'b') + "\r\n" + std::string(30, 'c') + "\r\n");
    // The progress maximum is the line text above the limit, 1050 - 1024 = 26, and the position
    // ends at 1000, the length of the one line dropped.
    EXPECT_EQ(ui.shutdownMax, 1050 - 1024);
    EXPECT_EQ(ui.shutdownPosition, 1000);
    EXPECT_FALSE(ui.shutdownShown);

    // FormClose runs only after the trim above, so its end-of-session line lands in the trimmed
    // file.
    p.FormClose();
    EXPECT_EQ(logLines().back(), "*** End Session ***");
    EXPECT_EQ(p.mainCommands().model().statustext, "Shutting down...");
    EXPECT_TRUE(p.hasEnded());
    EXPECT_TRUE(p.extensionList().empty());
}

TEST_F(CloseTest, BelowTheLimitOnlyTheLineEndsChange) {
    Program& p = started();
    // 1023 bytes stay below the 1024 limit, so nothing is dropped, yet the file is still rewritten
    // with a CRLF end.
    env.writeFile(log, std::string(1023, 'a') + "\n");
    p.FormCloseQuery();
    EXPECT_EQ(env.readFile(log), std::string(1023, 'a') + "\r\n");
}

TEST_F(CloseTest, LinesAnotherSessionAppendsWhileTrimmingAreKept) {
    installDatabase({});
    // A limit of "1000" keeps the 300 appended lines well under it, so any line lost here is lost
    // to the rewrite and not to trimming.
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "K", "1000");
    Program& p = start({.quiet = true});
    constexpr int kLines = 300;
    // The forked child appends with its own process while the parent rewrites the file 40 times,
    // so appends and replacements interleave.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int i = 0; i < kLines; ++i) p.WriteLog("other session " + std::to_string(i));
        ::_exit(0);
    }
    for (int i = 0; i < 40; ++i) p.FormCloseQuery();  // each one replaces the file
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string text = env.readFile(log);
    int kept = 0;
    // Each hit moves the search one byte past the match start, so every line counts once; the
    // bracket in the pattern matches only the time stamp's end and not some other text.
    for (size_t at = 0; (at = text.find("] other session ", at)) != std::string::npos; ++at) ++kept;
    EXPECT_EQ(kept, kLines);
}

TEST_F(CloseTest, NoTrimmingWhenRestrictIsOff) {
    // This option is set before started(), so it is in place when the program starts.
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "restrict", "0");
    Program& p = started();
    const std::string before = env.readFile(log);
    env.writeFile(log, before + std::string(5000, 'x') + "\n");
    p.FormCloseQuery();
    // With restriction off, the file is not rewritten at all: even the LF line end stays.
    EXPECT_EQ(env.readFile(log), before + std::string(5000, 'x') + "\n");
}

}  // namespace
}  // namespace velmora::test
