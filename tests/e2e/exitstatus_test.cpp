// SPDX-License-Identifier: GPL-3.0-or-later
// What a script or a timer sees of a quiet run: its exit status, the problems on standard
// error, and the texts of --help and --version.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "settings/options.h"
#include "support/runprogram.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The well-known EICAR antivirus test string; written as test.com it is the infected file these
// runs find.
const std::string kTestFile =
    "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

class ExitStatusTest : public PrefixTest {
  protected:
    // Every run is pointed at the test prefix with VELMORA_PREFIX set empty and the C locale. With
    // apartErrors, standard error comes back apart from the output, in run.errors.
    ProgramRun velmora(std::vector<std::string> args, bool apartErrors = false) {
        args.insert(args.begin(), {"--prefix", env.root().string()});
        return runProgram("velmora", args, {"VELMORA_PREFIX=", "LC_ALL=C"}, apartErrors);
    }
};

TEST_F(ExitStatusTest, QuietRunsEndWithZeroOneOrTwo) {
    const std::string clean = env.makeFolder("clean").string();
    writeHostFile(clean + "/fine.exe", "nothing to see");
    const std::string infected = env.makeFolder("infected").string();
    writeHostFile(infected + "/test.com", kTestFile);
    const std::string missing = (env.base() / "missing").string();
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "updatemirrors",
                          "file://" + missing);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
    };
    // Status 0 means nothing found, 1 a trojan found whether cleaned or not, and 2 any problem. A
    // problem outranks a find, so infected plus missing still gives 2.
    const Case cases[] = {
        {"nothing found", {"-x", clean}, 0},
        {"only the switch: nothing to scan", {"-x"}, 2},
        {"the updater, whose mirror has nothing", {"-u"}, 2},
        {"a drive scan that finds nothing", {"-x", "--drives", "c"}, 0},
        {"found and left", {"-x", infected, clean}, 1},
        {"a missing path among others", {"-x", clean, missing}, 2},
        {"a missing path beside a trojan", {"-x", infected, missing}, 2},
        {"an unknown option", {"-x", "--frobnicate"}, 2},
        {"a drive the prefix lacks", {"-x", "--drives", "q"}, 2},
        {"found and cleaned", {"-x", "-c", infected}, 1},
    };
    // The cases share one prefix and run in order; the test file survives "found and left" and is
    // removed only by the last case.
    for (const Case& c : cases) {
        const ProgramRun run = velmora(c.args);
        EXPECT_EQ(run.exitCode, c.status) << c.what << "\n" << run.output;
    }
    EXPECT_FALSE(std::filesystem::exists(infected + "/test.com"));
}

TEST_F(ExitStatusTest, ARunThatCannotScanEndsWithTwo) {
    const std::string folder = env.makeFolder("any").string();
    // The length 11 keeps the NUL byte after the "QDB" header.
    env.writeFile("C:\\Program Files\\Velmora\\velmora.vdb", std::string("QDB\0garbage", 11));
    const ProgramRun damaged = velmora({"-x", folder}, true);
    EXPECT_EQ(damaged.exitCode, 2);
    EXPECT_THAT(damaged.output, HasSubstr("Unable to load the trojan database!"));
    // A script reads why on standard error, with a reason.
    EXPECT_THAT(damaged.errors, HasSubstr("velmora: Unable to load the trojan database: "));
    // The reason after the colon must not be empty.
    EXPECT_THAT(damaged.errors, Not(HasSubstr("database: \n")));

    const auto file = env.base() / "plain";
    // A plain file stands where the prefix's parent folder would be, so the prefix cannot be
    // created.
    writeHostFile(file, "a file where the prefix's folder would be");
    const ProgramRun unmade =
        runProgram("velmora", {"--prefix", (file / "prefix").string(), "-x", folder}, {"LC_ALL=C"});
    EXPECT_EQ(unmade.exitCode, 2);
    EXPECT_THAT(unmade.output, HasSubstr("cannot prepare the prefix"));
}

TEST_F(ExitStatusTest, EachProblemGoesToStandardErrorToo) {
    const std::string missing = (env.base() / "gone.exe").string();
    const ProgramRun run = velmora({"-x", missing}, true);
    EXPECT_EQ(run.exitCode, 2);
    // Standard error gets the short line and the full PROBLEM/SOLUTION record, while standard
    // output only points to problems.log.
    EXPECT_THAT(run.errors, HasSubstr("velmora: " + missing + ": no such file or folder"));
    EXPECT_THAT(run.errors, HasSubstr("\\gone.exe (" + missing +
                                      ")\nPROBLEM: Could not scan this file.\n"
                                      "SOLUTION: Inspect the file manually or ask for help.\n\n"));
    EXPECT_THAT(run.output, HasSubstr("There were problems encountered while scanning, please see "
                                      "C:\\Program Files\\Velmora\\problems.log"));
    EXPECT_THAT(run.output, Not(HasSubstr("PROBLEM:")));
}

TEST_F(ExitStatusTest, AFifoOrADeviceNamedIsAPathThatCannotBeRead) {
    // No writer ever opens the FIFO: a scan that waited for one would never end.
    const std::string fifo = (env.base() / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // /dev/zero is a device, not a regular file; both paths are refused before any read.
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        const ProgramRun run = velmora({"-x", path}, true);
        EXPECT_EQ(run.exitCode, 2) << path << "\n" << run.output;
        EXPECT_THAT(run.errors,
                    HasSubstr("velmora: cannot read " + path + ": not a file or folder\n"));
        EXPECT_THAT(run.errors, HasSubstr("PROBLEM: Could not scan this file.\n")) << path;
    }
}

// Checks both programs: every --help line fits 80 columns, and --version names the build. Only
// velmora's help is checked for an Exit status section.
TEST(ProgramTextsTest, HelpFitsEightyColumnsAndVersionNamesTheBuild) {
    for (const std::string program : {"velmora", "velmora-db"}) {
        const ProgramRun help = runProgram(program, {"--help"});
        EXPECT_EQ(help.exitCode, 0) << program;
        std::istringstream lines(help.output);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), 80u) << program << ": " << line;
        }
        const ProgramRun version = runProgram(program, {"--version"});
        EXPECT_EQ(version.exitCode, 0) << program;
        EXPECT_THAT(version.output, HasSubstr(" 3.1.3138 (Velmora 3.1 BUILD 3138)")) << program;
    }
    EXPECT_THAT(runProgram("velmora", {"--help"}).output, HasSubstr("Exit status"));
}

}  // namespace
}  // namespace velmora::test
