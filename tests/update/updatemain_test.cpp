// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-update's command line: what each argument asks for, and the texts of help,
// version and an argument it does not know, as a person or a script sees them.

#include "update/updatemain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/runprogram.h"

namespace velmora::test {
namespace {

using ::testing::StartsWith;

UpdateRequest parse(std::vector<std::string> args) {
    args.insert(args.begin(), "velmora-update");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return parseUpdateCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(UpdateCommandLineTest, EachArgumentAsksForItsPart) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::filesystem::path> prefix;
        UpdateMode mode;
        bool silent, machine, help, version;
        std::string error;
    };
    const Case cases[] = {
        {{}, std::nullopt, UpdateMode::Update, false, false, false, false, ""},
        {{"--prefix", "/p", "--check"}, "/p", UpdateMode::Check, false, false, false, false, ""},
        {{"--prefix=/q", "--rollback", "/silent"},
         "/q",
         UpdateMode::Rollback,
         true,
         false,
         false,
         false,
         ""},
        {{"--silent", "--machine"}, std::nullopt, UpdateMode::Update, true, true, false, false, ""},
        // The last folder given counts.
        {{"--prefix", "/a", "--prefix=/b"},
         "/b",
         UpdateMode::Update,
         false,
         false,
         false,
         false,
         ""},
        // --prefix without a folder says what it lacks.
        {{"--prefix"},
         std::nullopt,
         UpdateMode::Update,
         false,
         false,
         false,
         false,
         "--prefix needs a folder"},
        {{"--prefix=", "--check"},
         std::nullopt,
         UpdateMode::Update,
         false,
         false,
         false,
         false,
         "--prefix needs a folder"},
        // The first of help, version and an argument not understood ends the reading.
        {{"-h", "--bogus"}, std::nullopt, UpdateMode::Update, false, false, true, false, ""},
        {{"--version", "--help"}, std::nullopt, UpdateMode::Update, false, false, false, true, ""},
        {{"--check", "--bogus", "--help"},
         std::nullopt,
         UpdateMode::Check,
         false,
         false,
         false,
         false,
         "unknown argument --bogus"},
    };
    for (const Case& c : cases) {
        const std::string name = testing::PrintToString(c.args);
        const UpdateRequest request = parse(c.args);
        EXPECT_EQ(request.prefix, c.prefix) << name;
        EXPECT_EQ(request.mode, c.mode) << name;
        EXPECT_EQ(request.silent, c.silent) << name;
        EXPECT_EQ(request.machine, c.machine) << name;
        EXPECT_EQ(request.help, c.help) << name;
        EXPECT_EQ(request.version, c.version) << name;
        EXPECT_EQ(request.error, c.error) << name;
    }
}

// Help and version go to standard output with status 0; an argument not understood is named
// on standard error, with the help after it, and status 2, before any prefix is touched.
TEST(UpdateCommandLineTest, HelpVersionAndAnUnknownArgument) {
    const ProgramRun help = runProgram("velmora-update", {"--help"}, {}, true);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.output,
                StartsWith("Usage: velmora-update [--prefix DIR] [--check | --rollback] "
                           "[--silent]\n"));
    EXPECT_EQ(help.errors, "");

    const ProgramRun version = runProgram("velmora-update", {"--version"}, {}, true);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "velmora-update " VELMORA_VERSION "\n");

    const ProgramRun unknown = runProgram("velmora-update", {"--bogus"},
                                          {"VELMORA_PREFIX=/nonexistent/velmora-test"}, true);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.output, "");
    EXPECT_EQ(unknown.errors, "velmora-update: unknown argument --bogus\n" + help.output);
}

}  // namespace
}  // namespace velmora::test
