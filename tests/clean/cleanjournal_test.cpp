// The pending-clean journal: written before a clean run changes anything, marked as it goes,
// kept when the run is stopped, and finished by a later session without repeating what was
// done.

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "clean/cleanjournal.h"
#include "support/cleanfixture.h"
#include "support/tempfolder.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using platform::RegRoot;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Lines = std::vector<std::string>;

constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class CleanJournalTest : public CleanFixture {
  protected:
    fs::path undoFolder() const { return env.host("C:\\Program Files\\Velmora\\Undo"); }
    std::vector<fs::path> journals() const { return CleanJournal::findUnfinished(undoFolder()); }
};

TEST_F(CleanJournalTest, KeepsOddNamesAndIgnoresAMarkCutShort) {
    std::vector<tcleanlistrec> entries(1);
    entries[0].name = "Odd % name\nwith\tbreaks";
    entries[0].cleaners = {fileItem("C:\\a b\\%x%.exe"),
                           registryItem(2, RegRoot::CurrentUser, "", kRunKey),
                           renameItem("C:\\from", "")};
    const fs::path folder = undoFolder() / "run";
    auto journal = CleanJournal::create(folder, entries, true);
    ASSERT_TRUE(journal);
    ASSERT_TRUE(journal->markDone(0));
    // A kill in the middle of the next mark leaves a line without its end.
    std::ofstream(folder / "done.txt", std::ios::app) << "done 1";

    const auto read = CleanJournal::open(folder);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->backup());
    ASSERT_EQ(read->entries().size(), 1u);
    EXPECT_EQ(read->entries()[0].name, entries[0].name);
    ASSERT_EQ(read->steps().size(), 3u);
    EXPECT_EQ(read->steps()[0].item.target, "C:\\a b\\%x%.exe");
    EXPECT_EQ(read->steps()[1].item.root, RegRoot::CurrentUser);
    EXPECT_EQ(read->steps()[1].item.rootname, "HKEY_CURRENT_USER");
    EXPECT_EQ(read->steps()[1].item.param, kRunKey);
    EXPECT_EQ(read->steps()[2].item.param, "");
    EXPECT_TRUE(read->steps()[0].done);
    EXPECT_FALSE(read->steps()[1].done);
    EXPECT_EQ(read->left(), 2u);
}

TEST_F(CleanJournalTest, ADamagedJournalIsNotReadAsARun) {
    const fs::path folder = undoFolder() / "run";
    for (const std::string text :
         {"", "VELMORA CLEAN JOURNAL 1\nbackup 0\nentry 0 =A\n",
          "VELMORA CLEAN JOURNAL 1\nitem 1 0 = =x =\nend\n",
          "VELMORA CLEAN JOURNAL 1\nentry 0 =A\nitem 1 7 = =x =\nend\n",
          "VELMORA CLEAN JOURNAL 1\nentry 0 =A\nitem 1 0 = =%4 =\nend\n"}) {
        writeHostFile(folder / "journal.txt", text);
        EXPECT_FALSE(CleanJournal::open(folder)) << text;
    }
}

TEST_F(CleanJournalTest, AFinishedRunLeavesNoJournal) {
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
TEST_F(CleanJournalTest, AStepLeftUndoneIsFinishedLaterAndDoneStepsAreNotRepeated) {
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

TEST_F(CleanJournalTest, NoJournalNoChange) {
    prepare();
    env.writeFile("C:\\windows\\foo.exe", "MZ");
    addEntry("Foo", {fileItem("C:\\windows\\foo.exe")});
    fs::create_directories(undoFolder());
    Unchangeable locked(undoFolder());
    if (!locked.ok()) GTEST_SKIP() << "cannot make a folder unchangeable here";

    program->cleaner().cleantrojan("Foo");

    EXPECT_TRUE(env.exists("C:\\windows\\foo.exe"));
    EXPECT_FALSE(program->cleaner().cleanlist.entry[0].cleaned);
    EXPECT_EQ(program->scanCommands().scandlg->ProblemReport,
              (Lines{"Foo", "C:\\Program Files\\Velmora\\Undo",
                     "PROBLEM: Could not write the clean journal.",
                     "SOLUTION: Make the program folder writable, then clean again.", ""}));
}

// The next session names the unfinished run first; a quiet run prints what is left, and a
// quiet run with -c finishes it.
TEST_F(CleanJournalTest, TheNextSessionNamesItAndAQuietRunPrintsOrFinishesIt) {
    installDatabase({{"Other", {fingerprintOf("nothing here")}}});
    env.writeFile("C:\\windows\\foo.exe", "MZ");
    std::vector<tcleanlistrec> entries(1);
    entries[0].name = "Foo";
    entries[0].cleaners = {fileItem("C:\\windows\\foo.exe")};
    ASSERT_TRUE(CleanJournal::create(undoFolder() / "20260101-000000", entries, false));
    const std::string empty = "C:\\windows\\temp";

    start({.quiet = true, .paths = {empty}});
    const Lines lines = logLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "*** Begin Session ***");
    EXPECT_EQ(
        lines[1],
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

}  // namespace
}  // namespace velmora::test
