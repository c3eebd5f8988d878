// SPDX-License-Identifier: GPL-3.0-or-later
// Field definitions, the division of items into fields and the text of every type.

#include "qdb/qdbitem.h"

#include <gtest/gtest.h>

#include <cstring>

#include "qdb/qdberrors.h"
#include "qdb/qdbformat.h"
#include "qdb/qdbreal.h"
#include "support/qdbtestutil.h"

namespace velmora {
namespace {

// Gives the four bytes qdbWriteInt32 stores for v, so a test can hand-build an integer record or a
// length that the reader decodes the same way.
std::string int32(int32_t v) {
    std::string out(4, '\0');
    qdbWriteInt32(reinterpret_cast<uint8_t*>(out.data()), v);
    return out;
}

// Copies the double's own bytes in host order, so date, time and date-time records carry exactly
// the day counts written in the tests.
std::string dbl(double v) {
    return std::string(reinterpret_cast<const char*>(&v), 8);
}

// Passes only when f throws an E whose what() equals the message exactly; returning normally is
// reported as a failure, and an exception of any other type leaves the test uncaught.
template <typename E, typename F>
void expectMessage(F&& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const E& error) {
        EXPECT_EQ(error.what(), message);
    }
}

// Each test gets two temporary folders: dir receives the database files the test writes, and work
// is the folder handed to the TQDBItem under test.
class QdbFields : public ::testing::Test {
  protected:
    // Opens a database of one item with fields (key, definition bytes) and value records.
    void open(const std::vector<std::pair<std::string, std::string>>& defs,
              const std::string& item) {
        QdbContent content;
        content.hidden = defs;
        content.items = {{"item", item}};
        std::string path = dir.file("f.qdb");
        // The field definitions are stored as the hidden entries and the item body is the caller's
        // raw bytes, so malformed records can be written as easily as good ones.
        test::writeBytes(path, qdbWriteDatabase(content, "", true));
        db.setFileName(path);
        // Definitions are read straight after opening, so a test may go to FirstItem and read
        // fields at once.
        db.ReadFieldDefinitions();
    }
    std::string records(const std::vector<std::string>& values) {
        std::string out;
        // An item body is simply the records of its values one after another, in field order.
        for (const auto& v : values) out += qdbFieldRecord(v);
        return out;
    }

    test::TempFolder dir;
    test::TempFolder work;
    // db is built from work's path, so work is declared before db and is therefore constructed
    // first.
    TQDBItem db{work.path()};
};

TEST_F(QdbFields, DefinitionsGiveNamesTypesAndOrder) {
    EXPECT_EQ(db.FieldIndex("name"), -1);  // before any definition is read
    // Fields come out in key order, not list order: QF.1 gives field 0 "created" (the text after
    // its second dot is not part of the name), QF.2 gives field 1 "name" and QF.4 gives field 2
    // "Name" with type 1.
    open({{"QF.2", std::string("\x06.name\0", 7)},
          {"QF.1", std::string("\x06.created.extra text\0", 21)},
          {"qf.3", std::string("\x01.hidden\0", 9)},  // not a definition: the prefix has case
          {"QF.4", std::string("\x01.Name\0", 7)}},
         records({"a\0", "b\0", std::string(4, '\0')}));
    ASSERT_EQ(db.FieldCount(), 3);
    EXPECT_EQ(db.FieldName(0), "created");
    EXPECT_EQ(db.FieldIndex("Created"), 0);
    EXPECT_EQ(db.FieldIndex("NAME"), 1);  // the first of two fields of that name
    EXPECT_EQ(db.FieldIndex("other"), -1);
    EXPECT_EQ(db.FieldType(2), 1);
    // An index with no field still reports type 1 rather than failing.
    EXPECT_EQ(db.FieldType(99), 1);
    db.FirstItem();
    EXPECT_EQ(db.FieldAsText(1), "b");
    // The two sides of the range fail differently in FieldAsText: -1 raises the list-index error
    // carrying the index, while 3, one past the last field, raises the field error.
    expectMessage<EListIndexError>([&] { db.FieldAsText(-1); }, "List index out of bounds (-1)");
    expectMessage<EQDBFieldError>([&] { db.FieldAsText(3); },
                                  "index doesn't correspond to a field");
    expectMessage<EQDBFieldError>([&] { db.FieldAsString(-1); },
                                  "index doesn't correspond to a field");
    // Field 0 has type 6, so reading it as an integer is refused.
    expectMessage<EQDBFieldError>([&] { db.FieldAsInteger(0); }, "problem with fields");
}

TEST_F(QdbFields, DefinitionWithoutDotAfterTypeIsRefused) {
    for (const std::string& bad :
         {std::string("\x06name\0", 6), std::string("\x06\0", 2), std::string(".\x06name\0", 7)}) {
        QdbContent content;
        content.hidden = {{"QF.1", bad}};
        std::string path = dir.file("bad.qdb");
        test::writeBytes(path, qdbWriteDatabase(content, "", false));
        // Clearing the name first drops the previous round's file, so the rewritten bad.qdb is
        // opened afresh.
        db.setFileName("");
        db.setFileName(path);
        expectMessage<EQDBFieldError>([&] { db.ReadFieldDefinitions(); }, "problem with fields");
    }
}

TEST_F(QdbFields, TextOfEveryType) {
    QdbExtended real = qdbEncodeExtended(-1234.5L);
    open({{"QF.01", qdbFieldDefinition(1, "int")},
          {"QF.02", qdbFieldDefinition(3, "real")},
          {"QF.03", qdbFieldDefinition(4, "bool")},
          {"QF.04", qdbFieldDefinition(5, "dt")},
          {"QF.05", qdbFieldDefinition(6, "str")},
          {"QF.06", qdbFieldDefinition(7, "str2")},
          {"QF.07", qdbFieldDefinition(11, "date")},
          {"QF.08", qdbFieldDefinition(12, "time")},
          {"QF.09", qdbFieldDefinition(130, "unknown")},
          {"QF.10", qdbFieldDefinition(134, "marked")},
          {"QF.11", qdbFieldDefinition(1, "short")},
          {"QF.12", qdbFieldDefinition(5, "far")}},
         records({int32(-7), std::string(real.begin(), real.end()), "\x02", dbl(45322.5), "no nul",
                  std::string("two\0parts", 9), dbl(-1.75), dbl(2.25), "x", "y\0", "\x01\x02",
                  dbl(1e10)}) +
             "surplus");
    // The bytes after the last record are left alone, and moving to the item raises no error for
    // them.
    db.FirstItem();
    // Date-times count days from the 12/30/99 that an empty value shows: 45322.5 is 45,322 days
    // later, at noon. The date field truncates -1.75 to -1, one day earlier. The time field keeps
    // only the 0.25 of 2.25, which is 06:00:00 on that base day. Any non-zero byte in a Boolean
    // field reads TRUE, and type 7 stops at its first NUL.
    const std::vector<std::string> expected = {"-7",     "-1234.5", "TRUE",     "01/31/24 12:00:00",
                                               "no nul", "two",     "12/29/99", "12/30/99 06:00:00",
                                               "N/A"};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(db.FieldAsText(i), expected[i]) << i;
    expectMessage<EQDBFieldError>([&] { db.FieldAsText(9); }, "problem with fields");
    // A two-byte record in an integer field reads as 0, not as a number made from its two bytes.
    EXPECT_EQ(db.FieldAsText(10), "0");
    // Out of the calendar: the placeholder would be the field as a string, which a date-time
    // field is not.
    expectMessage<EQDBFieldError>([&] { db.FieldAsText(11); }, "problem with fields");
    // FieldAsDate truncates toward zero, while FieldAsTime returns only the fraction of the day.
    EXPECT_DOUBLE_EQ(db.FieldAsDate(6), -1.0);
    EXPECT_DOUBLE_EQ(db.FieldAsTime(7), 0.25);
}

TEST_F(QdbFields, EmptyValues) {
    open({{"QF.1", qdbFieldDefinition(6, "s")},
          {"QF.2", qdbFieldDefinition(7, "s2")},
          {"QF.3", qdbFieldDefinition(1, "i")},
          {"QF.4", qdbFieldDefinition(4, "b")},
          {"QF.5", qdbFieldDefinition(5, "dt")},
          {"QF.6", qdbFieldDefinition(11, "d")},
          {"QF.7", qdbFieldDefinition(3, "r")}},
         records({"", "", "", "", "", "", ""}));
    db.FirstItem();
    // Each empty record reads as that type's zero: an empty string, 0, FALSE, or day zero for the
    // two date types.
    const std::vector<std::string> expected = {"", "", "0", "FALSE", "12/30/99", "12/30/99", "0"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(db.FieldAsText(i), expected[i]) << i;
}

TEST_F(QdbFields, ShortItemFailsWithStreamReadError) {
    open({{"QF.1", qdbFieldDefinition(6, "a")}, {"QF.2", qdbFieldDefinition(6, "b")}},
         records({"one\0"}) + int32(10) + "abc");
    expectMessage<EStreamReadError>([&] { db.FirstItem(); }, "Stream read error");
    EXPECT_EQ(db.FieldAsText(0), "one");  // fields before the failure are filled
    EXPECT_EQ(db.FieldAsText(1), "");
}

TEST_F(QdbFields, MovesWithoutFileDoNothing) {
    // With no file set, every move returns without an error and the item count stays 0.
    db.FirstItem();
    db.NextItem();
    db.LastItem();
    db.PrevItem();
    EXPECT_EQ(db.Count(), 0);
}

TEST(QdbReal, ExtendedNumbersRoundTrip) {
    for (long double v : {0.0L, -0.0L, 1.0L, -2.5e300L, 1e-4940L, 3.14159265358979323846L}) {
        EXPECT_EQ(qdbDecodeExtended(qdbEncodeExtended(v)), v);
    }
    // The general format keeps 15 significant digits: 123456789012345 is printed whole, while
    // 1234567890123456 rounds to 1.23456789012346 and switches to exponent form. For small
    // numbers, 0.00001 stays fixed and 1E-7 does not.
    EXPECT_EQ(qdbFormatGeneral(1.5e20L), "1.5E20");
    EXPECT_EQ(qdbFormatGeneral(1e-7L), "1E-7");
    EXPECT_EQ(qdbFormatGeneral(0.00001L), "0.00001");
    EXPECT_EQ(qdbFormatGeneral(123456789012345.0L), "123456789012345");
    EXPECT_EQ(qdbFormatGeneral(1234567890123456.0L), "1.23456789012346E15");
    EXPECT_EQ(qdbFormatGeneral(0.1L), "0.1");
}

}  // namespace
}  // namespace velmora
