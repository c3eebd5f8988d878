// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs that once broke the reader, named after their defect: each opens and reads to its
// end or fails with the component's error, and never crashes.

#include <gtest/gtest.h>

#include <filesystem>

#include "qdb/qdberrors.h"
#include "qdb/qdbitem.h"
#include "support/qdbtestutil.h"

namespace velmora {
namespace {

const std::string kCases = std::string(VELMORA_SOURCE_DIR) + "/tests/qdb/data";

TEST(QdbFuzzCases, DamagedFilesGiveAnErrorOrReadWhole) {
    test::TempFolder work;
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kCases)) {
        if (entry.path().extension() != ".qdb") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++seen;
        TQDBItem db(work.path());
        db.setPassword("morvatesk");
        try {
            db.setFileName(entry.path().string());
            db.ReadFieldDefinitions();
            for (db.FirstItem(); !db.Eof(); db.NextItem()) {
                for (int i = 0; i < db.FieldCount(); ++i) {
                    try {
                        db.FieldAsText(i);
                    } catch (const EQDBError&) {
                    }
                }
            }
        } catch (const EQDBError&) {
        } catch (const EStreamReadError&) {
        }
        db.setFileName("");
        EXPECT_TRUE(work.names().empty());
    }
    EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace velmora
