// SPDX-License-Identifier: GPL-3.0-or-later
// The pending-clean journal: written before a clean run changes anything, marked as it goes,
// read back only when whole; without it a clean changes nothing.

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
using Lines = std::vector<std::string>;

// The Run key path is kept as a registry item's parameter, so reading it back unchanged shows its
// backslashes survive the journal's text format.
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class CleanJournalTest : public CleanFixture {
  protected:
    fs::path undoFolder() const { return env.host("C:\\Program Files\\Velmora\\Undo"); }
    std::vector<fs::path> journals() const { return CleanJournal::findUnfinished(undoFolder()); }
};

TEST_F(CleanJournalTest, KeepsOddNamesAndIgnoresAMarkCutShort) {
    std::vector<tcleanlistrec> entries(1);
    // The journal's line format must escape the percent sign, newline and tab in this name, or the
    // name compared after reading back would differ.
    entries[0].name = "Odd % name\nwith\tbreaks";
    entries[0].cleaners = {fileItem("C:\\a b\\%x%.exe"),
                           registryItem(2, RegRoot::CurrentUser, "", kRunKey),
                           renameItem("C:\\from", "")};
    const fs::path folder = undoFolder() / "run";
    // Empty fields, here the registry target and the rename destination, must come back empty
    // rather than shifting later fields; the true passed here is what backup() reports after
    // reading.
    auto journal = CleanJournal::create(folder, entries, true);
    ASSERT_TRUE(journal);
    ASSERT_TRUE(journal->markDone(0));
    // A kill in the middle of the next mark leaves a line without its end.
    std::ofstream(folder / "done.txt", std::ios::app) << "done 1";

    // The appended mark has no line end, so open ignores it: step 0 stays done, step 1 does not,
    // and left() gives 3 steps minus 1 done, which is 2.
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
    // open must refuse each text: an empty file, one with no end line, one with an item but no
    // entry, and two complete ones whose item lines it cannot accept.
    for (const std::string text :
         {"", "VELMORA CLEAN JOURNAL 1\nbackup 0\nentry 0 =A\n",
          "VELMORA CLEAN JOURNAL 1\nitem 1 0 = =x =\nend\n",
          "VELMORA CLEAN JOURNAL 1\nentry 0 =A\nitem 1 7 = =x =\nend\n",
          "VELMORA CLEAN JOURNAL 1\nentry 0 =A\nitem 1 0 = =%4 =\nend\n"}) {
        // Each case overwrites journal.txt, so each text is judged on its own.
        writeHostFile(folder / "journal.txt", text);
        EXPECT_FALSE(CleanJournal::open(folder)) << text;
    }
}

TEST_F(CleanJournalTest, NoJournalNoChange) {
    prepare();
    env.writeFile("C:\\windows\\foo.exe", "MZ");
    addEntry("Foo", {fileItem("C:\\windows\\foo.exe")});
    fs::create_directories(undoFolder());
    Unchangeable locked(undoFolder());
    // If the folder cannot be locked, the test is skipped rather than passing without the journal
    // ever failing.
    if (!locked.ok()) GTEST_SKIP() << "cannot make a folder unchangeable here";

    cleaner().cleantrojan("Foo");

    EXPECT_TRUE(env.exists("C:\\windows\\foo.exe"));
    EXPECT_FALSE(cleaner().cleanlist.entry[0].cleaned);
    // The report gives the trojan, then the folder, problem and solution, and an empty line closes
    // the block.
    EXPECT_EQ(scanDialog().ProblemReport,
              (Lines{"Foo", "C:\\Program Files\\Velmora\\Undo",
                     "PROBLEM: Could not write the clean journal.",
                     "SOLUTION: Make the program folder writable, then clean again.", ""}));
}

}  // namespace
}  // namespace velmora::test
