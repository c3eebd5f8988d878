// SPDX-License-Identifier: GPL-3.0-or-later
// Autoclean's move of a find into an undo record: never what a link leads to.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/guardfixture.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class Autoclean : public GuardFixture {
  protected:
    void SetUp() override {
        GuardFixture::SetUp();
        setOption("autoclean", "1");
    }
};

// A link is not the file it names: the find is the file, told through the link, and neither
// is moved (the file is checked in its own folder when it comes there).
TEST_F(Autoclean, ALinkToATrojanIsReportedAndNothingIsMoved) {
    const fs::path outside = env.makeFolder("outside");
    writeHostFile(outside / "evil.exe", kEvil);
    startGuard();
    const fs::path link = env.makeFolder("links") / "setup.exe";
    fs::create_symlink(outside / "evil.exe", link);
    // Moved in: a link made elsewhere and renamed into the watched folder.
    fs::rename(link, d / "setup.exe");
    ASSERT_TRUE(waitUntil([&] { return logHas("(named by the link D:\\setup.exe)"); }));
    ASSERT_TRUE(waitUntil([&] { return logHas("Guard: D:\\setup.exe is a symbolic link to"); }));
    EXPECT_EQ(stopGuard(), 0);
    EXPECT_TRUE(fs::is_symlink(d / "setup.exe"));
    EXPECT_EQ(readHostFile(outside / "evil.exe"), kEvil);
    EXPECT_FALSE(logHas("moved into the undo record"));
    const ProgramRun restore = velmora({"--restore"});
    EXPECT_THAT(restore.output, HasSubstr("There is no undo record to restore."));
}

}  // namespace
}  // namespace velmora::test
