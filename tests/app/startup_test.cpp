#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/programfixture.h"

namespace velmora::test {
namespace {

using ::testing::ElementsAre;

class StartupTest : public ProgramFixture {};

TEST_F(StartupTest, InteractiveStartLogsItsStepsAndFillsTheDriveList) {
    installDatabase({{"Alpha", {fingerprintOf("alpha")}},
                     {"Beta", {fingerprintOf("b1"), fingerprintOf("b2")}}});
    env.mapDrive('d');
    Program& p = start();

    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 11u);
    EXPECT_THAT(
        std::vector<std::string>(lines.begin(), lines.begin() + 8),
        ElementsAre("*** Begin Session ***", "Loading options",
                    "System Is Windows NT (6.1 (7601.Service Pack 1))",
                    "Local Path: C:\\Program Files\\Velmora\\",
                    "System Directory: C:\\windows\\system32\\", "Windows Directory: C:\\windows\\",
                    "Load Database", "Examining drives"));
    EXPECT_EQ(lines[8].substr(0, 4), "C:\\ ");
    ASSERT_EQ(p.mainwindow.drivescanlist.size(), 3u);  // C:, D:, Z:
    EXPECT_EQ(p.mainwindow.drivescanlist[1].text.substr(0, 4), "D:\\ ");
    EXPECT_TRUE(ui.mainWindowShown);
    EXPECT_EQ(p.databaseinfo, "Database v3.1.0, dated 2002-02-02, 3 trojan definitions.");
    EXPECT_EQ(p.statustext, "Ready.");
    EXPECT_EQ(p.extensionlist.size(), 17u);
    EXPECT_EQ(p.archivepatterns.size(), 16u);
    EXPECT_FALSE(p.closeRequested);
}

TEST_F(StartupTest, UnloadableDatabaseEndsRightAfterLoadDatabase) {
    for (const std::string& content : {std::string(), std::string("QDB\0garbage", 11)}) {
        if (!content.empty()) env.writeFile("C:\\Program Files\\Velmora\\velmora.vdb", content);
        Program& p = start({"C:\\x.exe"});
        EXPECT_TRUE(p.ended);
        EXPECT_EQ(p.exitcode, 2);  // nothing was scanned: never a clean result
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ(ui.messages.back(), "Unable to load the trojan database!");
        EXPECT_EQ(logLines().back(), "Load Database");
    }
}

TEST_F(StartupTest, ADamagedRegistryFileIsNamedInTheLog) {
    installDatabase({});
    const auto systemReg = env.root() / "system.reg";
    writeHostFile(systemReg, readHostFile(systemReg) + "[Software\\Cut short\n");
    start();
    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "The registry file " + systemReg.string() +
                            " cannot be read: it is left as it is and its entries cannot be "
                            "cleaned.");
}

TEST_F(StartupTest, SwitchesOnlyFindNothingAndEnd) {
    installDatabase({});
    Program& p = start({"/x"});
    EXPECT_TRUE(p.mainwindow.drivescanlist.empty());  // drives are not examined
    EXPECT_FALSE(ui.mainWindowShown);
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_EQ(ui.messages.back(), "No trojans were detected.");
    EXPECT_TRUE(p.closeRequested);
    EXPECT_TRUE(p.options.quiet);
    EXPECT_FALSE(p.options.splash);
}

TEST_F(StartupTest, FloppyDrivesKeepAnEmptyLabelUnlessAsked) {
    installDatabase({});
    env.mapDrive('a');
    Program& p = start();
    EXPECT_EQ(p.mainwindow.drivescanlist.at(0).text, "A:\\ ");
}

}  // namespace
}  // namespace velmora::test
