// SPDX-License-Identifier: GPL-3.0-or-later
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
    // The Windows path of the undo folder, mapped by env.host to the folder on the host where the
    // tests create records and check for them.
    fs::path undoFolder() const { return env.host("C:\\Program Files\\Velmora\\Undo"); }
};

// Records are named by their start time. With a 30-day limit counted back from 1 January 2026, the
// 2000-01-01 record expires, the 2000-01-02 record is just as old but stays because its run is
// unfinished, and the 2099 record is newer than the cutoff.
TEST_F(UndoRecordTest, OldRecordsExpireButNotUnfinishedOnes) {
    for (const char* name : {"20000101-000000", "20000102-000000", "20991231-000000"}) {
        writeHostFile(undoFolder() / name / "undo.txt", "");
    }
    // A journal.txt beside undo.txt marks this record's run as unfinished, which protects it from
    // expiry whatever its age.
    writeHostFile(undoFolder() / "20000102-000000" / "journal.txt", "");
    Lines log;
    // tm_mon stays 0 and tm_mday is 1, giving midnight local time on 1 January 2026; tm_isdst -1
    // lets mktime decide whether daylight saving applies.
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

// A run finished after a stop tries its steps again: each keeps what its first try kept,
// and the record gets no second entry for it.
TEST_F(UndoRecordTest, AStepTriedAgainAddsNoEntry) {
    prepare();
    env.setRegistryString(platform::RegRoot::CurrentUser, "Software\\Evil", "v", "first");
    const fs::path folder = undoFolder() / "20260101-000000";
    fs::create_directories(folder);
    // The second pass replays the same four steps on the same folder, as a run finished after a
    // stop would; by then the registry value already reads "second".
    for (int run = 0; run < 2; ++run) {
        UndoRecord undo(env.prefix(), registry, folder);
        EXPECT_TRUE(undo.noteMove("C:\\a.exe", "C:\\b.exe"));
        EXPECT_TRUE(
            undo.keepValue(platform::RegRoot::CurrentUser, "Software\\Evil", "v", std::nullopt));
        EXPECT_TRUE(undo.keepKey(platform::RegRoot::CurrentUser, "Software\\Evil"));
        EXPECT_TRUE(undo.keepText(env.writeIni("C:\\windows\\win.ini", "[windows]\nrun=x\n"),
                                  "[windows]\r\nrun=\r\n"));
        // The first try changed the value before it was stopped.
        env.setRegistryString(platform::RegRoot::CurrentUser, "Software\\Evil", "v", "second");
    }
    // Four entries, one for each step, not eight: the replayed steps added nothing.
    EXPECT_EQ(UndoRecord::read(folder).size(), 4u);
    const auto kept = UndoRecord::readExport(folder / "2.before.reg");
    ASSERT_TRUE(kept);
    // The kept export still holds "first", the value the first try saw, not the "second" the
    // replay found.
    EXPECT_EQ(kept->value("Software\\Evil", "v")->asText(), "first");
}

// The undo folder itself is a link to another folder whose entry has an expired-looking name;
// expiry must leave that entry alone and log that nothing was removed.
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
