// SPDX-License-Identifier: GPL-3.0-or-later
// What the program does with clean runs: it names and finishes the runs a session left
// unfinished, and expires old undo records as the session ends.

#include <gmock/gmock.h>

#include <filesystem>

#include "clean/cleanjournal.h"
#include "support/programcleanfixture.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using platform::RegRoot;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Lines = std::vector<std::string>;

constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class ProgramCleanTest : public ProgramCleanFixture {
  protected:
    fs::path undoFolder() const { return env.host("C:\\Program Files\\Velmora\\Undo"); }
    std::vector<fs::path> journals() const { return CleanJournal::findUnfinished(undoFolder()); }
};

TEST_F(ProgramCleanTest, AFinishedRunLeavesNoJournal) {
    prepare();
    env.writeFile("C:\\windows\\foo.exe", "MZ");
    addEntry("Foo", {fileItem("C:\\windows\\foo.exe")});
    program->cleaner().cleantrojan("Foo");
    EXPECT_FALSE(env.exists("C:\\windows\\foo.exe"));
    EXPECT_TRUE(journals().empty());
    EXPECT_TRUE(program->unfinishedClean().empty());
    EXPECT_THAT(logText(), HasSubstr("CLEAN: Clean journal C:\\Program Files\\Velmora\\Undo\\"));
}

// A step that meets a problem another try could mend stays in the journal; the next
// session's finish carries it out and repeats none of the steps that were done.
TEST_F(ProgramCleanTest, AStepLeftUndoneIsFinishedLaterAndDoneStepsAreNotRepeated) {
    prepare();
    env.writeFile("C:\\windows\\foo.exe", "MZ");
    env.writeFile("C:\\windows\\bar.dat", "data");
    env.setRegistryString(RegRoot::CurrentUser, kRunKey, "foo", "C:\\windows\\foo.exe");
    env.writeFile("C:\\locked\\keep.txt", "");
    addEntry("Foo", {fileItem("C:\\windows\\foo.exe"),
                     renameItem("C:\\windows\\bar.dat", "C:\\locked\\bar.dat"),
                     registryItem(2, RegRoot::CurrentUser, "foo.exe", kRunKey)});
    {
        Unchangeable locked(env.host("C:\\locked"));
        if (!locked.ok()) GTEST_SKIP() << "cannot make a folder unchangeable here";
        program->cleaner().cleantrojan("Foo");
    }
    EXPECT_TRUE(env.exists("C:\\windows\\bar.dat"));
    ASSERT_EQ(journals().size(), 1u);
    const auto left = program->unfinishedClean();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].total, 3u);
    EXPECT_THAT(left[0].left,
                ElementsAre("Foo: Rename C:\\windows\\bar.dat to C:\\locked\\bar.dat"));
    EXPECT_THAT(logText(), HasSubstr("CLEAN: The clean run left 1 instructions undone"));

    // Were the file step repeated, this new file of the same name would go too.
    env.writeFile("C:\\windows\\foo.exe", "a good program by now");
    EXPECT_TRUE(program->finishUnfinishedClean());

    EXPECT_TRUE(env.exists("C:\\windows\\foo.exe"));
    EXPECT_TRUE(env.exists("C:\\locked\\bar.dat"));
    EXPECT_FALSE(env.exists("C:\\windows\\bar.dat"));
    EXPECT_TRUE(journals().empty());
    EXPECT_THAT(logText(),
                HasSubstr("CLEAN: Finishing the clean in C:\\Program Files\\Velmora\\Undo\\"));
}

// A step that fails in every try to finish it is given up after the last try, reported as a
// problem, and the journal closes; until then each session tries it again.
TEST_F(ProgramCleanTest, AStepThatFailsEveryTryIsGivenUpAndTheJournalCloses) {
    prepare();
    env.writeFile("C:\\windows\\bar.dat", "data");
    env.writeFile("C:\\locked\\keep.txt", "");
    addEntry("Foo", {renameItem("C:\\windows\\bar.dat", "C:\\locked\\bar.dat")});
    Unchangeable locked(env.host("C:\\locked"));
    if (!locked.ok()) GTEST_SKIP() << "cannot make a folder unchangeable here";
    program->cleaner().cleantrojan("Foo");
    for (unsigned tries = 1; tries < CleanJournal::kFinishTries; ++tries) {
        EXPECT_FALSE(program->finishUnfinishedClean());
        ASSERT_EQ(journals().size(), 1u) << "after try " << tries;
    }
    EXPECT_TRUE(program->finishUnfinishedClean());

    EXPECT_TRUE(journals().empty());
    EXPECT_TRUE(program->unfinishedClean().empty());
    EXPECT_TRUE(env.exists("C:\\windows\\bar.dat"));
    EXPECT_THAT(logText(), HasSubstr("CLEAN: Gave up after 3 tries to finish: Foo: Rename "
                                     "C:\\windows\\bar.dat to C:\\locked\\bar.dat"));
    EXPECT_THAT(env.readFile("C:\\Program Files\\Velmora\\problems.log"),
                HasSubstr("PROBLEM: The instruction failed in every try."));
}

// The next session names the unfinished run first; a quiet run prints what is left, and a
// quiet run with -c finishes it.
TEST_F(ProgramCleanTest, TheNextSessionNamesItAndAQuietRunPrintsOrFinishesIt) {
    installDatabase({{"Other", {fingerprintOf("nothing here")}}});
    env.writeFile("C:\\windows\\foo.exe", "MZ");
    std::vector<tcleanlistrec> entries(1);
    entries[0].name = "Foo";
    entries[0].cleaners = {fileItem("C:\\windows\\foo.exe")};
    ASSERT_TRUE(CleanJournal::create(undoFolder() / "20260101-000000", entries, false));
    const std::string empty = "C:\\windows\\temp";

    start({.quiet = true, .paths = {empty}});
    const Lines lines = logLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "*** Begin Session ***");
    EXPECT_EQ(lines[1], "Prefix: " + env.root().string());
    EXPECT_EQ(
        lines[2],
        "An unfinished clean was found in C:\\Program Files\\Velmora\\Undo\\20260101-000000\\: "
        "1 of 1 instructions are left.");
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages[0],
              "An unfinished clean in C:\\Program Files\\Velmora\\Undo\\20260101-000000\\ has "
              "left:\n  Foo: Remove file C:\\windows\\foo.exe\nRun velmora -x -c to finish it.");
    EXPECT_TRUE(env.exists("C:\\windows\\foo.exe"));

    program.reset();
    ui.messages.clear();
    start({.quiet = true, .clean = true, .paths = {empty}});
    EXPECT_FALSE(env.exists("C:\\windows\\foo.exe"));
    EXPECT_TRUE(journals().empty());
}

TEST_F(ProgramCleanTest, AChangeWhoseEntryCannotBeWrittenIsNotMade) {
    prepare();
    env.writeFile("C:\\windows\\foo.exe", "MZ");
    addEntry("Foo", {fileItem("C:\\windows\\foo.exe")});
    ASSERT_TRUE(program->cleaner().beginRun({"Foo"}));
    const auto runs = fs::directory_iterator(undoFolder());
    const fs::path record = runs->path();
    {
        Unchangeable locked(record);
        if (!locked.ok()) GTEST_SKIP() << "cannot make a folder unchangeable here";
        program->cleaner().cleantrojan("Foo");
    }
    program->cleaner().endRun();

    EXPECT_TRUE(env.exists("C:\\windows\\foo.exe"));
    EXPECT_THAT(program->scanCommands().scandlg->ProblemReport,
                ::testing::IsSupersetOf({"Foo", "C:\\windows\\foo.exe",
                                         "PROBLEM: Could not write the undo record.",
                                         "SOLUTION: Make the program folder writable, then clean "
                                         "again."}));
    // Not removed, so not scheduled for removal at restart either.
    EXPECT_TRUE(pendingRenames().empty());
    // The step stays for the next try.
    EXPECT_EQ(program->unfinishedClean().size(), 1u);
}

TEST_F(ProgramCleanTest, ASessionEndRemovesOldRecordsByTheSetting) {
    writeHostFile(undoFolder() / "20000101-000000" / "undo.txt", "");
    prepare();
    changeOptions([](optionsrec& options) { options.undodays = 30; });
    program->FormClose();
    EXPECT_FALSE(fs::exists(undoFolder() / "20000101-000000"));
    EXPECT_THAT(logText(), HasSubstr("Removed the undo record 20000101-000000"));
}

// A restore with only an unfinished record says that there is one and how to finish it,
// rather than that there is none.
TEST_F(ProgramCleanTest, ARestoreNamesAnUnfinishedRecordAndHowToFinishIt) {
    std::vector<tcleanlistrec> entries(1);
    entries[0].name = "Foo";
    entries[0].cleaners = {fileItem("C:\\windows\\foo.exe")};
    ASSERT_TRUE(CleanJournal::create(undoFolder() / "20260101-000000", entries, false));
    prepare();

    EXPECT_FALSE(program->restoreUndo(""));

    EXPECT_THAT(logText(), HasSubstr("The clean recorded in C:\\Program Files\\Velmora\\Undo\\"
                                     "20260101-000000\\ is unfinished: finish it (velmora -x -c) "
                                     "before restoring it."));
    EXPECT_THAT(logText(), ::testing::Not(HasSubstr("There is no undo record")));
}

// What a restore says on standard error names what the user typed or a record holds: a
// control character there must show, not act on the terminal.
TEST_F(ProgramCleanTest, ARestoreSaysNamesOnStandardErrorWithControlsEscaped) {
    prepare();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(program->restoreUndo("x\x1b[2J\xc2\x9bH"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "velmora: There is no undo record x\\x1b[2J\\xc2\\x9bH.\n");
}

}  // namespace
}  // namespace velmora::test
