// SPDX-License-Identifier: GPL-3.0-or-later
// The engine: opening and closing, working files, navigation, the cache, hidden entries and
// the errors of damaged files.

#include "qdb/qdb.h"

#include <gtest/gtest.h>

#include "qdb/qdberrors.h"
#include "qdb/qdbformat.h"
#include "qdb/qdbitem.h"
#include "support/qdbtestutil.h"

namespace velmora {
namespace {

using test::TempFolder;

// dir holds the database files, and work is the folder TQDB gets for its working files;
// expectError checks that work is empty after a failed open.
class QdbEngine : public ::testing::Test {
  protected:
    // Writes qdbWriteDatabase's bytes for the content to a file with this name in dir and returns
    // the file's path.
    std::string make(const QdbContent& content, const std::string& password = {},
                     bool compress = false, const std::string& name = "db.qdb") {
        std::string path = dir.file(name);
        test::writeBytes(path, qdbWriteDatabase(content, password, compress));
        return path;
    }
    // Item i is keyed "key" plus i and holds size copies of the letter 'a' + i. For example,
    // items(2) gives key0 with ten a's and key1 with ten b's.
    QdbContent items(int count, size_t size = 10) {
        QdbContent content;
        for (int i = 0; i < count; ++i) {
            content.items.emplace_back("key" + std::to_string(i), std::string(size, char('a' + i)));
        }
        return content;
    }
    // The open must throw exactly an E with this message. Afterwards the engine must have no file
    // name and the work folder no files, so a failed open leaves nothing behind.
    template <typename E>
    void expectError(const std::string& path, const std::string& message,
                     const std::string& password = {}) {
        TQDB db(work.path());
        db.setPassword(password);
        try {
            db.setFileName(path);
            ADD_FAILURE() << "opened " << path;
        } catch (const E& error) {
            EXPECT_EQ(error.what(), message);
        }
        EXPECT_EQ(db.FileName(), "");
        EXPECT_TRUE(work.names().empty()) << "working files left behind";
    }

    TempFolder dir;
    TempFolder work;
};

TEST_F(QdbEngine, MissingFileIsCreatedEmptyAndOpens) {
    std::string path = dir.file("new");  // no extension: ".QDB" is added
    TQDB db(work.path());
    db.setFileName(path);
    // The added ".QDB" is part of the name the engine then reports.
    EXPECT_EQ(db.FileName(), path + ".QDB");
    EXPECT_EQ(test::readBytes(path + ".QDB"),
              std::string(kQdbEmptyDatabase.begin(), kQdbEmptyDatabase.end()));
    EXPECT_EQ(db.Count(), 0);
    // On an empty database FirstItem and LastItem throw EQDBNoData until WarnNoData is set; after
    // that FirstItem calls it instead of throwing.
    try {
        db.FirstItem();
        ADD_FAILURE();
    } catch (const EQDBNoData& error) {
        EXPECT_EQ(std::string(error.what()), "File " + path + ".QDB is empty");
    }
    EXPECT_THROW(db.LastItem(), EQDBNoData);
    bool warned = false;
    db.WarnNoData = [&] { warned = true; };
    db.FirstItem();
    EXPECT_TRUE(warned);
}

TEST_F(QdbEngine, WorkingFilesLiveWhileOpenAndGoOnClose) {
    // Protected and compressed, so the open passes through both the password check and
    // decompression.
    std::string path = make(items(2), "secret", true);
    TQDB db(work.path());
    db.setPassword("secret");
    std::vector<std::pair<int, int>> progress;
    int messages = 0;
    db.ProgressUpdate = [&](int percent, int kind) { progress.emplace_back(percent, kind); };
    db.ProcessMessages = [&] { ++messages; };
    db.setFileName(path);
    EXPECT_EQ(progress,
              (std::vector<std::pair<int, int>>{{10, 0}, {20, 0}, {0, 0}}));  // N = 2: step 1
    // While the database is open there are two working files, such as QDBxxxx.TMP and QIXxxxx.TMP:
    // three letters, four shared characters and ".TMP", 11 characters in all. Sorting puts the QDB
    // name first.
    auto names = work.names();
    ASSERT_EQ(names.size(), 2u);
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names[0].size(), 11u);
    EXPECT_EQ(names[0].substr(0, 3), "QDB");
    EXPECT_EQ(names[0].substr(7), ".TMP");
    EXPECT_EQ(names[1], "QIX" + names[0].substr(3));
    db.setFileName(path);  // the same name: nothing happens
    EXPECT_TRUE(db.IsOpen());
    // Closing with the empty name removes the working files, the password and the items, and ends
    // with a progress report of kind 1. Later reads throw EQDBNoFile.
    db.setFileName("");
    EXPECT_EQ(messages, 4);
    EXPECT_EQ(progress.back(), std::make_pair(0, 1));
    EXPECT_TRUE(work.names().empty());
    EXPECT_EQ(db.Password(), "");
    EXPECT_EQ(db.Count(), 0);
    std::string bytes;
    EXPECT_THROW(db.ReadItem(bytes), EQDBNoFile);
}

TEST_F(QdbEngine, NavigatesInKeyOrder) {
    // Four items, "Empty" and key0 to key2, so valid indexes run from 0 to 3.
    QdbContent content = items(3);
    content.items.emplace_back("Empty", "");
    std::string path = make(content);
    TQDB db(work.path());
    db.setFileName(path);
    EXPECT_EQ(db.ItemIndex(), 0);
    EXPECT_TRUE(db.BOF());
    EXPECT_EQ(db.CurrentKey(), "Empty");  // keys ignore case: "Empty" < "key0"
    // Preset to a non-empty value to show that ReadItem replaces it with the empty one.
    std::string bytes = "x";
    db.ReadItem(bytes);
    EXPECT_EQ(bytes, "");
    // At either end, a move past the end keeps the position instead of throwing.
    db.PrevItem();
    EXPECT_EQ(db.ItemIndex(), 0);
    db.LastItem();
    EXPECT_TRUE(db.Eof());
    EXPECT_EQ(db.CurrentKey(), "key2");
    db.NextItem();
    EXPECT_EQ(db.CurrentKey(), "key2");
    // Keys match without regard to case but only as a whole: "KEY1" finds key1 at index 2, while
    // "key" finds nothing.
    EXPECT_TRUE(db.FindKey("KEY1"));
    EXPECT_EQ(db.ItemIndex(), 2);
    EXPECT_FALSE(db.BOF() || db.Eof());
    EXPECT_FALSE(db.FindKey("key"));
    EXPECT_EQ(db.KeyAt(1), "key0");
    try {
        // Index 4 is one past the last of the four items.
        db.GoToIndex(4);
        ADD_FAILURE();
    } catch (const EQDBOutOfBounds& error) {
        EXPECT_STREQ(error.what(), "The list index is out of bounds");
    }
}

TEST_F(QdbEngine, SingleItemIsFirstAndLast) {
    TQDB db(work.path());
    db.setFileName(make(items(1)));
    EXPECT_TRUE(db.BOF());
    EXPECT_TRUE(db.Eof());
}

TEST_F(QdbEngine, ItemsStoredAscendingAreNavigatedReversed) {
    // An independent layout: the index lists the items in ascending order.
    std::string plain = qdbWriteDatabase(items(3), "", false);
    std::string path = dir.file("asc.qdb");
    // Swap the first and last index entries (same key lengths, 17 bytes each).
    size_t index = plain.size() - 3 * 17;
    // The index's three entries are the file's last 51 bytes. key0 to key2 have the same length,
    // so their entries do too, and swapping them moves no offset. The index now lists key2, key1,
    // key0.
    std::string swapped = plain.substr(0, index) + plain.substr(index + 34, 17) +
                          plain.substr(index + 17, 17) + plain.substr(index, 17);
    test::writeBytes(path, swapped);
    TQDB db(work.path());
    db.setFileName(path);
    EXPECT_EQ(db.KeyAt(0), "key2");
    EXPECT_EQ(db.KeyAt(2), "key0");
}

TEST_F(QdbEngine, CacheServesRepeatsAndEvictsOldest) {
    // Three items of 40,000 bytes and one of 65,536; any two of the former together exceed 65,536.
    QdbContent content = items(3, 40000);
    content.items.emplace_back("huge", std::string(65536, 'h'));
    TQDB db(work.path());
    db.setFileName(make(content, "", true));
    EXPECT_EQ(db.CacheFrequency(), 0);
    std::string bytes;
    db.FindKey("key0");
    db.ReadItem(bytes);  // admitted: one lookup
    db.ReadItem(bytes);  // hit
    EXPECT_EQ(db.cache().hits(), 1);
    // The frequency is hits per lookup in percent: 1 hit in 2 lookups gives 50.
    EXPECT_EQ(db.CacheFrequency(), 50);
    db.FindKey("key1");
    db.ReadItem(bytes);  // 40,000 + 40,000 > 65,536: key0 goes
    EXPECT_EQ(db.cache().evictions(), 1);
    EXPECT_EQ(bytes, std::string(40000, 'b'));
    db.FindKey("huge");
    db.ReadItem(bytes);  // as large as the cache: never cached, nothing counted
    EXPECT_EQ(bytes.size(), 65536u);
    // key0 read twice and key1 read once make three lookups; the huge item counts as none, and
    // only key1 stays cached.
    EXPECT_EQ(db.cache().lookups(), 3);
    EXPECT_EQ(db.cache().entries(), 1u);
    // Setting the frequency to 0 resets all three counters; setting a new size empties the cache.
    db.setCacheFrequency(0);
    EXPECT_EQ(db.cache().hits() + db.cache().lookups() + db.cache().evictions(), 0);
    db.setCacheSize(100000);
    EXPECT_EQ(db.cache().entries(), 0u);
}

TEST_F(QdbEngine, HiddenEntries) {
    QdbContent content = items(1);
    // Names are looked up without regard to case. qf.a's value has a zero byte followed by more
    // bytes.
    content.hidden = {{"QF.b", "\x06.b"},
                      {"qf.a", std::string("\x06.a\0x", 5)},
                      {"Flag", "\x01"},
                      {"Other", "\x01\x01"},
                      {"Empty", ""}};
    TQDB db(work.path());
    db.setFileName(make(content));
    EXPECT_TRUE(db.HiddenExists("flag"));
    EXPECT_TRUE(db.ReadHiddenBoolean("FLAG"));
    // Here the one-byte value reads as true and the two-byte value as false.
    EXPECT_FALSE(db.ReadHiddenBoolean("Other"));
    // The text stops at the zero byte, so the trailing x is not returned.
    EXPECT_EQ(db.ReadHiddenText("qf.a"), "\x06.a");
    EXPECT_EQ(db.ReadHiddenText("QF.b"), "\x06.b");
    EXPECT_EQ(db.ReadHiddenText("Empty"), "");
    std::vector<std::string> keys;
    EXPECT_EQ(db.ListHiddenKeys(keys, "QF."), 1);  // the prefix compares with case
    // The empty prefix matches all five names, which come back in alphabetical order that ignores
    // case.
    EXPECT_EQ(db.ListHiddenKeys(keys, ""), 5);
    EXPECT_EQ(keys, (std::vector<std::string>{"Empty", "Flag", "Other", "qf.a", "QF.b"}));
    try {
        // An unknown name throws EQDBBadKey instead of giving an empty text.
        db.ReadHiddenText("none");
        ADD_FAILURE();
    } catch (const EQDBBadKey& error) {
        EXPECT_STREQ(error.what(), "The key 'none' does not exist");
    }
}

TEST_F(QdbEngine, CaseSensitiveKeys) {
    QdbContent content;
    // With this hidden flag set, item keys compare with case.
    content.hidden = {{"QDBCaseSensitive", "\x01"}};
    content.items = {{"a", "1"}, {"B", "2"}, {"b", "3"}, {"A", "4"}, {"Zeus", "5"}, {"apple", "6"}};
    TQDB db(work.path());
    db.setFileName(make(content));
    EXPECT_TRUE(db.CaseSensitive());
    // Alphabetical, lower case first on a tie: a A apple b B Zeus.
    EXPECT_EQ(db.KeyAt(0), "a");
    EXPECT_EQ(db.KeyAt(5), "Zeus");
    EXPECT_TRUE(db.FindKey("Zeus"));
    EXPECT_EQ(db.ItemIndex(), 5);
    EXPECT_TRUE(db.FindKey("A"));
    EXPECT_EQ(db.ItemIndex(), 1);
    // "ZEUS" does not match "Zeus" once case counts.
    EXPECT_FALSE(db.FindKey("ZEUS"));
}

TEST_F(QdbEngine, WriterRefusesADataLengthThatReadsAsThePasswordMarker) {
    // The data length D is the 32-bit value at offset 4, just after the signature.
    const auto dataLength = [](const std::string& file) {
        return static_cast<size_t>(qdbReadInt32(reinterpret_cast<const uint8_t*>(file.data()) + 4));
    };
    QdbContent content;
    content.items = {{"only", std::string(1000, 'x')}};
    const size_t marker = static_cast<size_t>(qdbReadInt32(kQdbPasswordMarker.data()));
    // The value grows by the marker's value minus the D that the 1000-byte version gives, so the
    // new D equals the marker read as a number.
    content.items[0].second.resize(1000 + marker -
                                   dataLength(qdbWriteDatabase(content, "", false)));
    // Unprotected, such a D would read as the password marker, so the writer throws; with a
    // password the same content is written.
    EXPECT_THROW(qdbWriteDatabase(content, "", false), std::invalid_argument);
    EXPECT_NO_THROW(qdbWriteDatabase(content, "protected", false));
    // One byte more makes D the marker plus 1, which the writer accepts.
    content.items[0].second += 'x';
    EXPECT_EQ(dataLength(qdbWriteDatabase(content, "", false)), marker + 1);
}

TEST_F(QdbEngine, Passwords) {
    std::string path = make(items(2), "right", true);
    // A wrong password and an empty password fail with the same message.
    expectError<EQDBInvalidPW>(path, "The password you have provided is invalid", "wrong");
    expectError<EQDBInvalidPW>(path, "The password you have provided is invalid", "");
    TQDB db(work.path());
    // With no password set, the open asks OnDemandPassword for one.
    db.OnDemandPassword = [](std::string& password) { password = "right"; };
    db.setFileName(path);
    EXPECT_EQ(db.Count(), 2);
    db.setFileName("");
    // An unprotected file opens with any password.
    db.setPassword("anything");
    db.setFileName(make(items(1), "", false, "plain.qdb"));
    EXPECT_EQ(db.Count(), 1);
    // The empty password can protect a file only by its check value; it opens with none.
}

TEST_F(QdbEngine, DataSectionThatLooksLikeAPasswordMarker) {
    // D = 5,722,193 is stored as the bytes 51 50 57 00.
    std::string file = std::string("QDB\0", 4) + std::string("QPW\0", 4) +
                       std::string(5722193, 'd') + std::string("QIX\0\x05\0\0\0\0\0\0\0\0", 13);
    std::string path = dir.file("marker.qdb");
    test::writeBytes(path, file);
    // The four bytes at offset 4 are "QPW\0". Read as a length they give 5,722,193, and exactly
    // that many data bytes follow before the QIX section. The open still fails as an invalid
    // password, so those bytes are taken as a marker and not as a length.
    expectError<EQDBInvalidPW>(path, "The password you have provided is invalid", "x");
}

TEST_F(QdbEngine, DamagedContainersAreRefused) {
    std::string good = qdbWriteDatabase(items(2), "", false);
    // Each case copies a good two-item file, overwrites bytes at pos and writes the result to a
    // file named after the case.
    auto at = [&](const std::string& name, size_t pos, const std::string& bytes) {
        std::string damaged = good;
        damaged.replace(pos, bytes.size(), bytes);
        std::string path = dir.file(name + ".qdb");
        test::writeBytes(path, damaged);
        return path;
    };
    auto notValid = [](const std::string& path) {
        return "The file " + path + " is not a valid QDB file";
    };
    std::string p = at("sig", 0, "QDX");
    expectError<EQDBFileError>(p, notValid(p));
    // The 8-byte header plus D = 20 places the index marker at offset 28.
    p = at("marker", 8 + 20, "QIY");  // D = 20 (two items of 10 bytes)
    expectError<EQDBFileError>(p, notValid(p));
    // All bits set reads as a negative length.
    p = at("negd", 4, "\xff\xff\xff\xff");
    expectError<EQDBFileError>(p, notValid(p));
    // The count is read low byte first, so 00 00 00 04 is 4 × 2^24.
    p = at("hugen", 36, std::string("\0\0\0\x04", 4));  // N = 67,108,864
    expectError<EQDBIndexError>(p, notValid(p));
    // All bits set inside the first index entry give a negative value.
    p = at("negoffset", 36 + 4 + 5, "\xff\xff\xff\xff");
    expectError<EQDBIndexError>(p, notValid(p));
    // Only the low byte changes, from 2 to 3.
    p = at("shortn", 36, "\x03");  // three entries announced, two present
    expectError<EQDBIndexError>(p, notValid(p));
}

TEST_F(QdbEngine, RepeatedHiddenKeyIsRefused) {
    QdbContent content;
    content.hidden = {{"Key01", "1"}, {"other", "2"}};
    std::string bytes = qdbWriteDatabase(content, "", false);
    // "KEY01" has the same length as "other", so only the name changes.
    bytes.replace(bytes.find("other"), 5, "KEY01");  // equals "Key01" ignoring case
    std::string path = dir.file("dup.qdb");
    test::writeBytes(path, bytes);
    // The repeated name is refused at open, with this message.
    expectError<EQDBIndexError>(path, "Not enough memory to extend the index to " + path);
}

TEST_F(QdbEngine, ItemBytesPastTheSectionFailTheRead) {
    std::string bytes = qdbWriteDatabase(items(1), "", false);
    bytes[bytes.size() - 8] = 11;  // Length 11 > D = 10
    std::string path = dir.file("long.qdb");
    test::writeBytes(path, bytes);
    TQDB db(work.path());
    // The open succeeds; only reading the item checks its length against the data section.
    db.setFileName(path);
    std::string out;
    try {
        db.ReadItem(out);
        ADD_FAILURE();
    } catch (const EQDBIndexError& error) {
        EXPECT_EQ(std::string(error.what()), "The file " + path + " is not a valid QDB file");
    }
}

TEST_F(QdbEngine, EveryTruncationFailsCleanly) {
    QdbContent content =
        test::stringDatabase({"name", "text"}, {{"a", {"one", "two"}}, {"b", {"x", "y"}}});
    // Both the plain and the compressed form, each protected with "pw".
    for (bool compress : {false, true}) {
        std::string good = qdbWriteDatabase(content, "pw", compress);
        std::string path = dir.file("cut.qdb");
        // Every cut, from the empty file to one byte short of the whole, must fail with EQDBError
        // or EStreamReadError while opening, reading the field definitions or walking the items.
        for (size_t length = 0; length < good.size(); ++length) {
            test::writeBytes(path, good.substr(0, length));
            TQDBItem db(work.path());
            db.setPassword("pw");
            try {
                db.setFileName(path);
                db.ReadFieldDefinitions();
                for (db.FirstItem(); !db.Eof(); db.NextItem()) {
                }
                ADD_FAILURE() << "a file cut at " << length << " read whole";
            } catch (const EQDBError&) {
            } catch (const EStreamReadError&) {
            }
            // A cut below 12 bytes must never leave the file open; longer cuts may leave it open.
            EXPECT_FALSE(db.IsOpen() && length < 12) << length;
        }
    }
    // Each TQDBItem is destroyed at the end of its pass, so no working file may remain.
    EXPECT_EQ(work.names().size(), 0u);
}

}  // namespace
}  // namespace velmora
