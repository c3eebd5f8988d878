// The undo record from inside: a change whose entry cannot be written is not made, and old
// records expire.

#include <gmock/gmock.h>

#include <filesystem>

#include "clean/restore.h"
#include "clean/undorecord.h"
#include "support/cleanfixture.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Lines = std::vector<std::string>;

class UndoRecordTest : public CleanFixture {
  protected:
    fs::path undoFolder() const { return env.host("C:\\Program Files\\Velmora\\Undo"); }
};

TEST_F(UndoRecordTest, AChangeWhoseEntryCannotBeWrittenIsNotMade) {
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

TEST_F(UndoRecordTest, OldRecordsExpireButNotUnfinishedOnes) {
    for (const char* name : {"20000101-000000", "20000102-000000", "20991231-000000"}) {
        writeHostFile(undoFolder() / name / "undo.txt", "");
    }
    writeHostFile(undoFolder() / "20000102-000000" / "journal.txt", "");
    Lines log;
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    expireUndoRecords(undoFolder(), 30, std::mktime(&tm),
                      [&](const std::string& line) { log.push_back(line); });
    EXPECT_FALSE(fs::exists(undoFolder() / "20000101-000000"));
    EXPECT_TRUE(fs::exists(undoFolder() / "20000102-000000"));
    EXPECT_TRUE(fs::exists(undoFolder() / "20991231-000000"));
    EXPECT_THAT(log, ElementsAre("Removed the undo record 20000101-000000, older than 30 days"));
}

TEST_F(UndoRecordTest, ASessionEndRemovesOldRecordsByTheSetting) {
    writeHostFile(undoFolder() / "20000101-000000" / "undo.txt", "");
    prepare();
    program->options.undodays = 30;
    program->FormClose();
    EXPECT_FALSE(fs::exists(undoFolder() / "20000101-000000"));
    EXPECT_THAT(logText(), HasSubstr("Removed the undo record 20000101-000000"));
}

}  // namespace
}  // namespace velmora::test
