// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and loading the trojan database: every failure of the component comes back as a
// failed Result or Status, never as an exception, and the database is closed again (its
// working files gone) whether the load worked or not.

#include "database/trojandatabase.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/tempfolder.h"
#include "support/testdatabase.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

class TrojanDatabaseTest : public ::testing::Test {
  protected:
    TempFolder folder;
    TempFolder work{"velmora-work"};
    std::filesystem::path file = folder.path() / "velmora.vdb";

    TrojanDatabaseFile source(std::string password = "morvatesk") const {
        return {file, std::move(password), work.path()};
    }
};

TEST_F(TrojanDatabaseTest, AGoodDatabaseLoadsAndIsClosedAfterwards) {
    writeTrojanDatabase(file, {TestTrojan("Alpha", {fingerprintOf("a")}, {"1,%windir%a.exe"}),
                               TestTrojan("Beta", {fingerprintOf("b")}, {}, {"b.exe"})});
    int processed = 0;
    TrojanDatabaseFile counted = source();
    counted.processMessages = [&processed] { ++processed; };
    auto db = openTrojanDatabase(counted);
    ASSERT_TRUE(db.ok()) << db.error();
    EXPECT_EQ((*db)->Count(), 3);  // the header item and two trojans
    EXPECT_TRUE((*db)->ReadOnly());
    EXPECT_FALSE(work.names().empty());  // the working files, while it is open
    EXPECT_GT(processed, 0);

    ttrojans table;
    std::vector<std::string> exceptions;
    const platform::Status loaded =
        loadTrojanDatabase(**db, "C:\\windows\\system32\\", "C:\\windows\\", table, exceptions);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    ASSERT_EQ(table.count(), 2);
    EXPECT_EQ(table.trojan[0].name, "Alpha");
    EXPECT_EQ(table.trojan[0].cleaners.begin()->target, "C:\\windows\\a.exe");
    EXPECT_EQ(exceptions, std::vector<std::string>{"b.exe"});
    EXPECT_FALSE((*db)->IsOpen());
    EXPECT_TRUE(work.names().empty());
}

// A missing file is made an empty database, as the component does, which then cannot be
// loaded; what is no database, or another one's, cannot even be opened. A folder in the
// file's place gives no words: the callers supply their own.
TEST_F(TrojanDatabaseTest, WhatCannotBeLoadedFailsWithTheComponentsReason) {
    const std::string good = trojanDatabase({TestTrojan("Alpha", {fingerprintOf("a")})});
    const std::string notValid = "The file " + file.string() + " is not a valid QDB file";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string password;
        bool opens;
        std::string reason;
    };
    const Case cases[] = {
        {"missing", [] {}, "morvatesk", true, "File " + file.string() + " is empty"},
        {"a folder", [&] { std::filesystem::create_directory(file); }, "morvatesk", false, ""},
        {"not a database", [&] { writeHostFile(file, "this is no database, only text"); },
         "morvatesk", false, notValid},
        {"cut short", [&] { writeHostFile(file, good.substr(0, 40)); }, "morvatesk", false,
         notValid},
        {"another password", [&] { writeHostFile(file, good); }, "another", false,
         "The password you have provided is invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(file);
        c.make();
        {
            const auto db = openTrojanDatabase(source(c.password));
            ASSERT_EQ(db.ok(), c.opens);
            if (!c.opens) {
                EXPECT_EQ(db.error(), c.reason);
                EXPECT_TRUE(work.names().empty());
            }
        }

        std::filesystem::remove_all(file);
        c.make();
        ttrojans table;
        std::vector<std::string> exceptions;
        const platform::Status loaded =
            loadTrojanDatabase(source(c.password), "C:\\w\\s\\", "C:\\w\\", table, exceptions);
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error(), c.reason);
        EXPECT_EQ(table.count(), 0);
        EXPECT_TRUE(work.names().empty());
    }
}

// A cleaner line of one piece is a damaged item: the load fails with the trojans before it,
// and the database is closed all the same.
TEST_F(TrojanDatabaseTest, ADamagedItemFailsTheLoadAndClosesTheDatabase) {
    writeTrojanDatabase(file, {TestTrojan("Alpha", {fingerprintOf("a")}),
                               TestTrojan("Beta", {fingerprintOf("b")}, {"1"})});
    ttrojans table;
    std::vector<std::string> exceptions;
    const platform::Status loaded =
        loadTrojanDatabase(source(), "C:\\w\\s\\", "C:\\w\\", table, exceptions);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), "List index out of bounds (1)");
    ASSERT_GE(table.count(), 1);
    EXPECT_EQ(table.trojan[0].name, "Alpha");
    EXPECT_TRUE(work.names().empty());
}

}  // namespace
}  // namespace velmora::test
