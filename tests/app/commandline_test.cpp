// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/commandline.h"
#include "environment/paths.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

using ::testing::ElementsAre;
namespace fs = std::filesystem;

class CommandLineTest : public PrefixTest {};

// The drop run goes through parseCommandLine and then translatePaths, and neither may set an
// error; the translated Windows paths must keep the order they had on the line.
TEST_F(CommandLineTest, DropHandsThePathsToTheMainWindowInTheirOrder) {
    const fs::path folder = env.makeFolder("downloads");
    const std::string a = (folder / "a.exe").string();
    const std::string b = (folder / "sub").string();
    RunRequest line = parseCommandLine({"velmora", "--drop", a, b});
    ASSERT_EQ(line.error, "");
    translatePaths(line, prefix());
    ASSERT_EQ(line.error, "");
    EXPECT_TRUE(line.drop);
    EXPECT_THAT(line.paths, ElementsAre(*platform::windowsPath(prefix(), a),
                                        *platform::windowsPath(prefix(), b)));
    EXPECT_FALSE(line.commandLineRun());  // no command-line scan
    EXPECT_FALSE(line.quietRun());

    // The desktop starts the program so even without files.
    EXPECT_EQ(parseCommandLine({"velmora", "--drop"}).error, "");
}

// Each argv puts another option beside --drop, either after it or before it; argv[2] is streamed
// only to tell the failing case apart.
TEST_F(CommandLineTest, DropTakesPathsOnly) {
    for (const std::vector<std::string>& argv :
         std::vector<std::vector<std::string>>{{"velmora", "--drop", "-x", "f"},
                                               {"velmora", "/c", "--drop", "f"},
                                               {"velmora", "--drop", "--drives", "c"}}) {
        // The same error text is expected whichever side of --drop the other option stands on.
        EXPECT_EQ(parseCommandLine(argv).error, "--drop takes paths only") << argv[2];
    }
}

}  // namespace
}  // namespace velmora::test
