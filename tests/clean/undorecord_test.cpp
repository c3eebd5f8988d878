// The undo records: old ones expire, those of unfinished runs stay.

#include <gmock/gmock.h>

#include <filesystem>

#include "clean/restore.h"
#include "clean/undorecord.h"
#include "support/cleanfixture.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

class UndoRecordTest : public CleanFixture {
  protected:
    fs::path undoFolder() const { return env.host("C:\\Program Files\\Velmora\\Undo"); }
};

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

TEST_F(UndoRecordTest, ExpiryNeverFollowsALinkedUndoFolder) {
    const fs::path elsewhere = env.makeFolder("elsewhere");
    writeHostFile(elsewhere / "20000101-000000" / "keep.txt", "not a record");
    fs::create_directories(undoFolder().parent_path());
    fs::create_directory_symlink(elsewhere, undoFolder());
    Lines log;
    expireUndoRecords(undoFolder(), 30, std::time(nullptr),
                      [&](const std::string& line) { log.push_back(line); });
    EXPECT_TRUE(fs::exists(elsewhere / "20000101-000000" / "keep.txt"));
    EXPECT_THAT(log, ElementsAre(::testing::HasSubstr("no old undo records were removed")));
}

}  // namespace
}  // namespace velmora::test
