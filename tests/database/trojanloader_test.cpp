// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the trojan table on several threads gives what one thread gives: the same table,
// exception list and log, in the file's order, and the same partial table when an item
// further on is damaged.

#include "database/trojanloader.h"

#include <gtest/gtest.h>

#include <thread>

#include "qdb/qdbitem.h"
#include "support/tempfolder.h"
#include "support/testdatabase.h"

namespace velmora::test {
namespace {

struct Loaded {
    ttrojans table;
    std::vector<std::string> exceptions;
    std::vector<std::string> log;
    int itemsReported = 0;
    std::string error;
};

Loaded load(const std::filesystem::path& file, unsigned threads) {
    Loaded out;
    TQDBItem db(file.parent_path());
    db.setReadOnly(true);
    db.setCacheSize(0);
    db.setPassword("morvatesk");
    db.setFileName(file.string());
    const auto caller = std::this_thread::get_id();
    TrojanLoadHooks hooks;
    hooks.log = [&](const std::string& line) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        out.log.push_back(line);
    };
    hooks.itemLoaded = [&] {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        ++out.itemsReported;
    };
    try {
        loadTrojanTable(db, "C:\\windows\\system32\\", "C:\\windows\\", out.table, out.exceptions,
                        hooks, threads);
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

std::vector<std::string> describe(const ttrojans& table) {
    std::vector<std::string> rows;
    for (const ttrojanrec& trojan : table.trojan) {
        std::string row = trojan.name + " " + std::to_string(trojan.fingerprintcount()) + " " +
                          std::to_string(trojan.cleanercount());
        for (size_t i = 0; i < trojan.fingerprints.size(); ++i)
            row += " " + trojan.fingerprints.text(i);
        for (const tcleanrec& cleaner : trojan.cleaners) row += " " + cleaner.target;
        rows.push_back(row);
    }
    return rows;
}

// Trojan k: two fingerprints, a cleaner and an exception of its own; every 37th also a line
// refused as unsafe, which is logged as it loads.
std::vector<TestTrojan> trojans(int count) {
    std::vector<TestTrojan> out;
    for (int k = 0; k < count; ++k) {
        const std::string n = std::to_string(k);
        TestTrojan trojan("T" + n, {fingerprintOf("a" + n), fingerprintOf("b" + n)},
                          {"1,%windir%t" + n + ".exe"}, {"x" + n + ".exe"});
        if (k % 37 == 5) trojan.cleaners.push_back("1,C:\\");
        out.push_back(trojan);
    }
    return out;
}

TEST(TrojanLoaderTest, EveryThreadCountGivesTheTableLogAndProgressOfOne) {
    TempFolder folder;
    const auto file = folder.path() / "velmora.vdb";
    // Past the table's capacity, so that the line about what was left out comes last.
    writeTrojanDatabase(file, trojans(520));
    const Loaded one = load(file, 1);
    ASSERT_EQ(one.error, "");
    ASSERT_EQ(one.table.count(), 501);
    EXPECT_EQ(one.table.trojan[500].name, "T500");
    EXPECT_EQ(one.itemsReported, 501);
    EXPECT_EQ(one.log.back(),
              "The trojan database holds more definitions than fit: 19 were left out.");
    for (unsigned threads : {2u, 3u, 4u}) {
        const Loaded many = load(file, threads);
        EXPECT_EQ(many.error, "");
        EXPECT_EQ(describe(many.table), describe(one.table)) << threads;
        EXPECT_EQ(many.table.fingerprintcount, one.table.fingerprintcount);
        EXPECT_EQ(many.exceptions, one.exceptions);
        EXPECT_EQ(many.log, one.log);
        EXPECT_EQ(many.itemsReported, one.itemsReported);
    }
}

// A line with one piece is a damaged database: the load stops there, with the trojans and
// log lines before it, whichever thread read that item. A later damaged item is not reached.
TEST(TrojanLoaderTest, ADamagedItemFurtherOnEndsTheLoadWhereOneThreadWould) {
    TempFolder folder;
    const auto file = folder.path() / "velmora.vdb";
    std::vector<TestTrojan> list = trojans(120);
    list[90].cleaners.push_back("1");
    list[110].cleaners.push_back("1");
    writeTrojanDatabase(file, list);
    const Loaded one = load(file, 1);
    ASSERT_NE(one.error, "");
    ASSERT_EQ(one.table.count(), 91);
    for (unsigned threads : {2u, 4u}) {
        const Loaded many = load(file, threads);
        EXPECT_EQ(many.error, one.error);
        EXPECT_EQ(describe(many.table), describe(one.table)) << threads;
        EXPECT_EQ(many.exceptions, one.exceptions);
        EXPECT_EQ(many.log, one.log);
    }
}

}  // namespace
}  // namespace velmora::test
