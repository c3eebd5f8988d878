// SPDX-License-Identifier: GPL-3.0-or-later
// The registry files in Wine's text format: Wine's own files read and written back unchanged,
// changes that touch only their own lines, and the Registry's locking, caching and refusals.

#include "registry/registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "environment/wineserver.h"
#include "platform/atomicfile.h"
#include "registry/regformat.h"
#include "support/tempfolder.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Fixed clock passed as the time of every change, so a key created by a test gets the header
// suffix 1700000000 and whole texts can be compared literally.
constexpr int64_t kNow = 1700000000;
// The #time line the tests expect right after a header stamped with kNow; it is compared as text
// and never computed here.
constexpr const char* kNowTime = "#time=1da1747c66d0000";

// Fixture files of the prefix folder; RegistryOnDisk copies them into a temporary folder before
// anything writes to them.
fs::path fixture(const char* name) {
    return fs::path(VELMORA_FIXTURES_DIR) / "wine8-prefix" / name;
}

// Records a non-fatal failure when the file cannot be read and returns an empty string, so the
// test goes on and fails at its comparison instead of crashing.
std::string slurp(const fs::path& file) {
    auto text = readWholeFile(file);
    if (!text) ADD_FAILURE() << "cannot read " << file;
    return text.value_or("");
}

// Replaces the file with exactly these bytes; binary mode keeps "\r\n" and a missing final newline
// as given. Nothing checks that the write succeeded.
void spit(const fs::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary) << text;
}

// A parse failure is reported with the parser's message, and a default RegistryFile comes back so
// the calls that follow still run.
RegistryFile parsed(std::string_view text) {
    std::string error;
    auto file = RegistryFile::parse(text, &error);
    if (!file) ADD_FAILURE() << error;
    return file.value_or(RegistryFile());
}

using TempDir = test::TempFolder;

// The lines that differ between two texts, after their common last and first lines.
struct LineDiff {
    // Lines of the first text that are not in the second, in order.
    std::vector<std::string> removed;
    // Lines of the second text that are not in the first, in order.
    std::vector<std::string> added;
};

// Splits on '\n' only, so a '\r' stays at the end of its line. A final line without a newline
// still counts, and a text ending in '\n' gives no empty last element.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Trims the common suffix, then the common prefix of what is left, and returns the middle of each
// text. Example: a,b,c against a,x,b,c gives tail 2 (b,c), head 1 (a), nothing removed and x
// added.
LineDiff diffLines(std::string_view before, std::string_view after) {
    auto a = lines(before), b = lines(after);
    // The common end first: a new block then shows with the blank line that leads it.
    size_t tail = 0;
    // tail counts equal lines from the ends of both texts; the bounds stop it at the shorter text,
    // so identical texts give tail equal to their size.
    while (tail < a.size() && tail < b.size() && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        ++tail;
    }
    // head only looks inside what tail left, so no line counts as both head and tail, and head
    // never exceeds a.size() - tail or b.size() - tail.
    size_t head = 0;
    while (head < a.size() - tail && head < b.size() - tail && a[head] == b[head]) ++head;
    // Both ranges are well formed because head + tail never exceeds either size; identical texts
    // give two empty vectors.
    return {{a.begin() + head, a.end() - tail}, {b.begin() + head, b.end() - tail}};
}

using Lines = std::vector<std::string>;

// Every key of a file, as callers name them.
std::vector<std::string> keysOf(std::string_view text) {
    // Collects the keys in file order; a key written in two blocks appears twice.
    std::vector<std::string> keys;
    for (const auto& line : lines(text)) {
        // Only lines that parse as key headers count; value, #time, comment and blank lines are
        // skipped.
        if (auto path = regformat::parseKeyHeader(line)) keys.push_back(regformat::toAnsi(*path));
    }
    return keys;
}

// Each test over these reads every file on its own, so one bad file shows up under its own trace.
const char* const kFixtureRegs[] = {"system.reg", "user.reg", "userdef.reg"};

// Parsing and serializing with no change in between must give back the input byte for byte.
TEST(RegistryFile, WritesWinesFilesBackByteForByte) {
    for (const char* name : kFixtureRegs) {
        SCOPED_TRACE(name);
        std::string text = slurp(fixture(name));
        EXPECT_EQ(parsed(text).serialize(), text);
    }
}

// Reading every value and writing it back must reproduce Wine's own lines exactly: escapes,
// str(N) forms, dword and the wrapping of hex lines.
TEST(RegistryFile, RewritingEveryValueGivesWinesOwnLines) {
    // Every value of every key is read and then set again with its own data.
    for (const char* name : kFixtureRegs) {
        SCOPED_TRACE(name);
        std::string text = slurp(fixture(name));
        RegistryFile file = parsed(text);
        size_t count = 0;
        for (const auto& key : keysOf(text)) {
            for (const auto& valueName : file.valueNames(key)) {
                auto v = file.value(key, valueName);
                ASSERT_TRUE(v) << key << " / " << valueName;
                // false forbids creating keys, and every key here exists. The final comparison
                // shows that setting a value to what it held changes no line, including the #time
                // lines, even though kNow is passed.
                ASSERT_TRUE(file.setValue(key, *v, false, kNow));
                ++count;
            }
        }
        // Keeps the test from passing vacuously: if keysOf or valueNames found nothing, the
        // equality below would hold without checking any value.
        EXPECT_GT(count, 50u);
        EXPECT_EQ(file.serialize(), text);
    }
}

// One value as it is expected from a fixture: its file, key, name, type and raw data.
struct KnownValue {
    const char* file;
    const char* key;
    const char* name;
    uint32_t type;
    // Raw bytes as stored; text values include their terminating NUL, e.g. "9000\0".
    std::string data;
};

TEST(RegistryFile, ReadsFixtureValuesOfEachType) {
    // One entry per type, including a hex(7) value whose data is kept with no final list
    // terminator.
    const KnownValue known[] = {
        {"system.reg", "Software\\Borland\\Database Engine\\Settings\\SYSTEM\\INIT",
         "SHAREDMEMLOCATION", kRegSz, "9000\0"s},
        {"system.reg", "Software\\Classes\\.chm", "", kRegSz, "chm.file\0"s},
        {"user.reg", "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
         "AppData", kRegExpandSz, "%USERPROFILE%\\AppData\\Roaming\0"s},
        {"system.reg",
         "Software\\Microsoft\\Cryptography\\OID\\EncodingType 1\\CertDllVerifyRevocation\\DEFAULT",
         "Dll", kRegMultiSz, "cryptnet.dll\0\0"s},
        // hex(7): UTF-16 as Wine stored it, without a final terminator.
        {"system.reg", "System\\CurrentControlSet\\Enum\\ROOT\\WINE\\WINEBUS", "HardwareId",
         kRegMultiSz, "root\\winebus\0\0C:\\windows\\inf"s},
        {"system.reg", "System\\Select", "Current", kRegDword, "\x01\0\0\0"s},
        {"system.reg",
         "Software\\Classes\\CLSID\\{05EC7C2B-F1E6-4961-AD46-E1CC810A87D2}\\ChannelMasks", "0",
         kRegBinary, "\x1f\0"s},
    };
    // Each entry reparses its fixture, so entries are independent of each other.
    for (const auto& k : known) {
        SCOPED_TRACE(std::string(k.key) + " / " + k.name);
        auto v = parsed(slurp(fixture(k.file))).value(k.key, k.name);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->type, k.type);
        EXPECT_EQ(v->data, k.data);
    }
}

// Keys and value names match without regard to case, and an update keeps the spelling already in
// the file.
TEST(RegistryFile, NamesIgnoreCaseAndKeepTheirs) {
    std::string text = slurp(fixture("system.reg"));
    RegistryFile file = parsed(text);
    EXPECT_TRUE(file.keyExists("SOFTWARE\\classes\\.CHM"));
    EXPECT_TRUE(file.keyExists("\\Software\\\\Classes\\"));  // stray backslashes are ignored
    // Asked in lower case, the key spelled .chm in the file is found; asText drops the terminating
    // NUL.
    EXPECT_EQ(file.value("software\\classes\\.chm", "")->asText(), "chm.file");
    auto init = "software\\borland\\database engine\\settings\\system\\init";
    // The value name is given in other case; valueNames below shows only the original spelling, so
    // the existing value was replaced and no second one was added.
    ASSERT_TRUE(file.setValue(init, RegValue::text("sharedMemLocation", "9001"), false, kNow));
    EXPECT_EQ(file.valueNames(init), Lines{"SHAREDMEMLOCATION"});
    // Only the value's own line differs; the header and #time of the key are untouched.
    auto diff = diffLines(text, file.serialize());
    EXPECT_EQ(diff.removed, Lines{"\"SHAREDMEMLOCATION\"=\"9000\""});
    EXPECT_EQ(diff.added, Lines{"\"SHAREDMEMLOCATION\"=\"9001\""});
}

// A value that spans several lines is replaced as a whole by a single new line.
TEST(RegistryFile, ChangingAValueRewritesOnlyItsLines) {
    std::string text = slurp(fixture("system.reg"));
    RegistryFile file = parsed(text);
    auto key =
        "Software\\Classes\\CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\"
        "{1B544C20-FD0B-11CE-8C63-00AA0044B51E}";
    // Two raw bytes as a binary value, which is short enough to be written on one line.
    RegValue binary{"FilterData", kRegBinary, "\x01\x02"s};
    ASSERT_TRUE(file.setValue(key, binary, false, kNow));
    auto diff = diffLines(text, file.serialize());
    ASSERT_EQ(diff.removed.size(), 7u);  // a value wrapped over seven lines
    EXPECT_TRUE(diff.removed.front().starts_with("\"FilterData\"=hex:02,00,00,00,00,00,60,00"));
    EXPECT_EQ(diff.added, Lines{"\"FilterData\"=hex:01,02"});
    // A lower-case lookup returns the new two bytes, so the old continuation lines are gone from
    // the parsed state as well as from the text.
    EXPECT_EQ(file.value(key, "filterdata")->data, "\x01\x02");
}

TEST(RegistryFile, AppendingToAMultiStringKeepsWhatItHeld) {
    // A pending operation another program left, naming a file an 8-bit caller cannot spell.
    RegistryFile file = parsed(
        R"(WINE REGISTRY Version 2

[Session] 1
"Pending"=str(7):"\\??\\C:\\\x4e2d.tmp\0\0"
"Number"=dword:00000001
)");
    // The list is given as a path followed by an empty string, the empty target of a pending pair.
    // The old entry stays as its escapes spelled it, and the new pair is added after it.
    ASSERT_TRUE(file.appendMultiString("Session", "Pending", {"\\??\\C:\\a.exe", ""}, kNow));
    EXPECT_NE(
        file.serialize().find(R"("Pending"=str(7):"\\??\\C:\\\x4e2d.tmp\0\0\\??\\C:\\a.exe\0\0")"),
        std::string::npos)
        << file.serialize();
    // Appending to a value that is not a multi-string fails and leaves its dword data as it was.
    EXPECT_FALSE(file.appendMultiString("Session", "Number", {"x"}, kNow));
    EXPECT_EQ(file.value("Session", "Number")->data, "\x01\0\0\0"s);
    // A missing key and value are created; the data is the single entry followed by the list
    // terminator.
    ASSERT_TRUE(file.appendMultiString("New\\Key", "List", {"one"}, kNow));
    EXPECT_EQ(file.value("New\\Key", "List")->data, "one\0\0"s);
}

// A new key is added as one block with no change to any existing line, placed where Wine's order
// puts it.
TEST(RegistryFile, NewKeyGetsItsBlockWhereWineWouldPutIt) {
    std::string text = slurp(fixture("system.reg"));
    RegistryFile file = parsed(text);
    // Spelled in other case: the existing parents keep theirs.
    ASSERT_TRUE(file.setValue("software\\classes\\adodb.command\\Extra",
                              RegValue::dword("Count", 10), true, kNow));
    std::string after = file.serialize();
    auto diff = diffLines(text, after);
    // No existing line is touched, so the diff only adds lines.
    EXPECT_TRUE(diff.removed.empty());
    // The block is a blank line, the header stamped with kNow, kNowTime, and the value line.
    EXPECT_EQ(diff.added, (Lines{"", "[Software\\\\Classes\\\\ADODB.Command\\\\Extra] 1700000000",
                                 kNowTime, "\"Count\"=dword:0000000a"}));
    // Wine's order: after ADODB.Command's other subkeys, before ADODB.Command.6.0.
    size_t at = after.find("[Software\\\\Classes\\\\ADODB.Command\\\\Extra]");
    // Placed after the parent's existing subkeys and before the sibling whose name only extends
    // the parent's.
    EXPECT_LT(after.find("[Software\\\\Classes\\\\ADODB.Command\\\\CurVer]"), at);
    EXPECT_GT(after.find("[Software\\\\Classes\\\\ADODB.Command.6.0]"), at);
    // The new key is found under another case of its last part.
    EXPECT_TRUE(file.keyExists("Software\\Classes\\ADODB.Command\\extra"));
    // With creation not allowed, setting a value in a missing key fails.
    EXPECT_FALSE(file.setValue("Software\\Nowhere", RegValue::dword("x", 1), false, kNow));
}

// A new value goes after the last line of its key's block and before the blank line that starts
// the next block.
TEST(RegistryFile, NewValueFollowsTheKeysLastLine) {
    // Key B has no lines after its header, so its new value goes right after the header, and no
    // #time line is added for it.
    std::string text = "WINE REGISTRY Version 2\n\n[A] 1\n#time=1\n\"x\"=\"1\"\n\n[B] 1\n";
    RegistryFile file = parsed(text);
    ASSERT_TRUE(file.setValue("A", RegValue::text("y", "2"), false, kNow));
    ASSERT_TRUE(file.setValue("B", RegValue::text("z", "3"), false, kNow));
    EXPECT_EQ(file.serialize(),
              "WINE REGISTRY Version 2\n\n[A] 1\n#time=1\n\"x\"=\"1\"\n\"y\"=\"2\"\n\n[B] 1\n"
              "\"z\"=\"3\"\n");
}

// The text ends without a newline, so one is inserted before the new value; createKey then appends
// a block with a blank line, a header and a #time line.
TEST(RegistryFile, LastLineWithoutNewlineGetsOneBeforeAnAddition) {
    RegistryFile file = parsed("WINE REGISTRY Version 2\n\n[A] 1\n\"x\"=\"1\"");
    ASSERT_TRUE(file.setValue("A", RegValue::text("y", "2"), false, kNow));
    ASSERT_TRUE(file.createKey("B", kNow));
    EXPECT_EQ(file.serialize(),
              "WINE REGISTRY Version 2\n\n[A] 1\n\"x\"=\"1\"\n\"y\"=\"2\"\n\n[B] "
              "1700000000\n"s +
                  kNowTime + "\n");
}

// Deleting a value removes only its line; the name matches in any case.
TEST(RegistryFile, DeleteValueRemovesOnlyItsLine) {
    std::string text = slurp(fixture("user.reg"));
    RegistryFile file = parsed(text);
    // The file spells it MenuBar; the lower-case name finds it.
    ASSERT_TRUE(file.deleteValue("Control Panel\\Colors", "menubar"));
    // The value is already gone, so a second delete returns false.
    EXPECT_FALSE(file.deleteValue("Control Panel\\Colors", "MenuBar"));
    // A missing key also gives false.
    EXPECT_FALSE(file.deleteValue("Control Panel\\Nowhere", "MenuBar"));
    auto diff = diffLines(text, file.serialize());
    EXPECT_EQ(diff.removed, Lines{"\"MenuBar\"=\"255 255 255\""});
    EXPECT_TRUE(diff.added.empty());
}

// The key and all keys below it go; a sibling that only shares its name as a prefix stays.
TEST(RegistryFile, DeleteKeyRemovesItsSubkeys) {
    std::string text = slurp(fixture("system.reg"));
    RegistryFile file = parsed(text);
    ASSERT_TRUE(file.deleteKey("software\\classes\\ADODB.Command", kNow));
    EXPECT_FALSE(file.keyExists("Software\\Classes\\ADODB.Command"));
    EXPECT_FALSE(file.keyExists("Software\\Classes\\ADODB.Command\\CLSID"));
    // Survives because deletion works on whole path parts, not on string prefixes.
    EXPECT_TRUE(file.keyExists("Software\\Classes\\ADODB.Command.6.0"));
    auto diff = diffLines(text, file.serialize());
    EXPECT_TRUE(diff.added.empty());
    ASSERT_EQ(diff.removed.size(), 12u);  // three blocks of a blank line, header, #time, value
    // The key is already gone, so a second delete returns false.
    EXPECT_FALSE(file.deleteKey("Software\\Classes\\ADODB.Command", kNow));
}

// newFile writes the version line and the relative-to comment with each backslash doubled.
TEST(RegistryFile, DeletingTheOnlySubkeyKeepsTheParent) {
    RegistryFile file = RegistryFile::newFile("REGISTRY\\Machine");
    // Only the deepest key gets a block; its parents are only implied by its path.
    ASSERT_TRUE(file.createKey("Software\\Trojan\\Run", kNow));
    EXPECT_TRUE(file.keyExists("software\\trojan"));  // parents exist without blocks of their own
    EXPECT_EQ(file.subkeys("Software"), Lines{"Trojan"});
    // After the delete the parent stays, and the expected text shows it now has a block of its
    // own, so it is still there when the file is read again.
    ASSERT_TRUE(file.deleteKey("Software\\Trojan\\Run", kNow));
    EXPECT_TRUE(file.keyExists("Software\\Trojan"));
    EXPECT_TRUE(file.subkeys("Software\\Trojan").empty());
    EXPECT_EQ(file.serialize(),
              "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n"
              "[Software\\\\Trojan] 1700000000\n"s +
                  kNowTime + "\n");
}

// One value and the line Wine would write for it.
struct TextCase {
    RegValue value;
    std::string line;  // as written
};

TEST(RegistryFile, WritesValuesAsWineDoesAndReadsThemBack) {
    // The cases cover \x escapes of UTF-16 units, backslash escapes, str(2) and str(7) forms,
    // dword, and hex(N) for data that is not a string, a dword of the wrong size, or a type with
    // no form of its own. The 30-byte binary breaks after 23 bytes with a backslash and a
    // two-space indent.
    const TextCase cases[] = {
        {RegValue::text("v", "caf\xc3\xa9"), "\"v\"=\"caf\\xe9\""},
        {RegValue::text("v",
                        "\xc3\xa9"
                        "a"),
         "\"v\"=\"\\x00e9a\""},  // a hex digit follows
        // Beyond Latin-1, beyond the first plane, and a lone surrogate: all kept.
        {RegValue::text("\xe5\x90\x8d", "\xd0\x9f \xf0\x9f\x98\x80 \xed\xb0\x80"),
         "\"\\x540d\"=\"\\x41f \\xd83d\\xde00 \\xdc00\""},
        {RegValue::text("q\"", "a\"b\\c\nd"), "\"q\\\"\"=\"a\\\"b\\\\c\\nd\""},
        {RegValue::text("", "x", kRegExpandSz), "@=str(2):\"x\""},
        {RegValue::text("v", "a\0b"s, kRegMultiSz), "\"v\"=str(7):\"a\\0b\\0\""},
        // A delete-at-restart pair: the path and an empty target.
        {RegValue::text("v", "\\??\\C:\\x\0"s, kRegMultiSz),
         "\"v\"=str(7):\"\\\\??\\\\C:\\\\x\\0\\0\""},
        {RegValue::dword("v", 0xdeadbeef), "\"v\"=dword:deadbeef"},
        {RegValue{"v", kRegSz, "ab"}, "\"v\"=hex(1):61,00,62,00"},  // no NUL: not a string
        {RegValue{"v", kRegDword, "\x01\x02"s}, "\"v\"=hex(4):01,02"},
        {RegValue{"v", 0x20000, "\x01"s}, "\"v\"=hex(20000):01"},
        {RegValue{"v", kRegBinary, std::string(30, '\xab')},
         "\"v\"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,\\\n"
         "  ab,ab,ab,ab,ab,ab,ab"},
    };
    // Each case uses a new file, writes the value into a new key, checks the written line, and
    // reads it back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        RegistryFile file = RegistryFile::newFile("REGISTRY\\Machine");
        ASSERT_TRUE(file.setValue("K", c.value, true, kNow));
        std::string text = file.serialize();
        // The newlines on both sides make the match a whole line, not part of a longer one.
        EXPECT_NE(text.find("\n" + c.line + "\n"), std::string::npos) << text;
        // Type and raw data must survive the round trip as they were set.
        auto back = parsed(text).value("K", c.value.name);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->type, c.value.type);
        EXPECT_EQ(back->data, c.value.data);
    }
}

// A removed key put back whole: in Wine's order among the keys around it, each value line as
// it was written; into a key partly there, value by value.
TEST(RegistryFile, ATreeGoesBackWholeOrIntoWhatIsLeft) {
    // The source tree holds Evil, Evil\Sub\Deep and Evil\b. Its "a" line is hex(1) with three
    // bytes, which is not a whole UTF-16 string.
    const std::string kept =
        "WINE REGISTRY Version 2\n\n[Evil] 1\n\"a\"=hex(1):61,00,62\n\n[Evil\\\\Sub\\\\Deep] 1\n"
        "\"n\"=dword:00000002\n\n[Evil\\\\b] 1\n\"x\"=\"\\x540d\"\n";
    // The tree is only read: its keys under "Evil" are copied below the destination path passed to
    // importTree.
    const RegistryFile tree = parsed(kept);
    RegistryFile file =
        parsed("WINE REGISTRY Version 2\n\n[Software\\\\A] 1\n\n[Software\\\\Z] 1\n");
    // The destination's parent exists and Software\Evil does not, so the whole tree is added as
    // new blocks.
    ASSERT_TRUE(file.importTree("Software\\Evil", tree, "Evil", kNow));
    const std::string text = file.serialize();
    const size_t a = text.find("[Software\\\\A]"), evil = text.find("[Software\\\\Evil]"),
                 b = text.find("[Software\\\\Evil\\\\b]"),
                 deep = text.find("[Software\\\\Evil\\\\Sub\\\\Deep]"),
                 z = text.find("[Software\\\\Z]");
    // b comes before Sub\Deep even though the source had them the other way round, and b before
    // Sub only holds if case is ignored.
    EXPECT_TRUE(a < evil && evil < b && b < deep && deep < z) << text;
    // The odd-length hex(1) line is copied exactly as written.
    EXPECT_NE(text.find("\"a\"=hex(1):61,00,62\n"), std::string::npos);
    // The \x540d escape reads back as three bytes of UTF-8 plus a NUL.
    EXPECT_EQ(parsed(text).value("Software\\Evil\\b", "x")->data, "\xe5\x90\x8d\0"s);

    // Only Software\Evil\b exists; the import creates the missing keys and fills b value by value.
    RegistryFile partly = parsed("WINE REGISTRY Version 2\n\n[Software\\\\Evil\\\\b] 1\n");
    ASSERT_TRUE(partly.importTree("Software\\Evil", tree, "Evil", kNow));
    EXPECT_EQ(partly.value("Software\\Evil\\Sub\\Deep", "n")->data, "\x02\0\0\0"s);
    EXPECT_EQ(partly.value("Software\\Evil\\b", "x")->data, "\xe5\x90\x8d\0"s);
    // stored keeps the three raw bytes of the source line.
    EXPECT_EQ(partly.value("Software\\Evil", "a")->stored, "a\0b"s);
}

// Key names are kept once per key however the file spells them: escaped names beyond ASCII
// and names in other case are the same key, and new keys join them in Wine's order.
TEST(RegistryFile, AKeyIsOneKeyHoweverItsHeadersSpellIt) {
    // Three header spellings of two related keys: escaped \xe9 and other case refer to the same
    // key Caf\xe9.
    const std::string text =
        "WINE REGISTRY Version 2\n\n[Software\\\\Caf\\xe9] 1\n\"v\"=\"1\"\n\n"
        "[Software\\\\Caf\\xe9\\\\Sub] 1\n\n[SOFTWARE\\\\caf\\xe9\\\\other] 1\n\"w\"=\"2\"\n";
    RegistryFile file = parsed(text);
    // The same name in UTF-8, in lower case.
    const std::string cafe = "software\\caf\xc3\xa9";
    EXPECT_TRUE(file.keyExists("SOFTWARE\\CAF\xc3\xa9\\OTHER"));
    EXPECT_EQ(file.value(cafe, "V")->asText(), "1");
    // Software has one child, named as its first header spells it.
    EXPECT_EQ(file.subkeys("Software"), Lines{"Caf\xc3\xa9"});
    // Each subkey is named as its own header spells it.
    EXPECT_EQ(file.subkeys(cafe), (Lines{"Sub", "other"}));
    // keysBelow lists the key itself and every key under it, each in the spelling its header uses.
    EXPECT_EQ(file.keysBelow(cafe), (Lines{"Software\\Caf\xc3\xa9", "Software\\Caf\xc3\xa9\\Sub",
                                           "SOFTWARE\\caf\xc3\xa9\\other"}));

    // Sub has no values, so deleting it removes only its header line; the blank lines around it
    // match in the diff.
    ASSERT_TRUE(file.deleteKey(cafe + "\\sub", kNow));
    EXPECT_FALSE(file.keyExists(cafe + "\\Sub"));
    ASSERT_TRUE(file.setValue(cafe + "\\New", RegValue::dword("n", 1), true, kNow));
    // New sorts before other, and Sub is gone.
    EXPECT_EQ(file.subkeys(cafe), (Lines{"New", "other"}));
    auto diff = diffLines(text, file.serialize());
    EXPECT_EQ(diff.removed, (Lines{"[Software\\\\Caf\\xe9\\\\Sub] 1"}));
    // The new header reuses the escaped spelling of the existing parent, not the UTF-8 lower case
    // the caller passed.
    EXPECT_EQ(diff.added, (Lines{"[Software\\\\Caf\\xe9\\\\New] 1700000000", kNowTime,
                                 "\"n\"=dword:00000001"}));
}

// A key with two blocks, as a file joined by hand may have: reads and changes go to the first,
// and deleting the key takes both.
TEST(RegistryFile, AKeyWrittenTwiceIsReadFromItsFirstBlockAndDeletedWhole) {
    // A and a are the same key written in two blocks.
    RegistryFile file = parsed(
        "WINE REGISTRY Version 2\n\n[A] 1\n\"x\"=\"first\"\n\n[B] 1\n\n[a] 2\n\"x\"=\"second\"\n");
    // The first block wins for reads.
    EXPECT_EQ(file.value("A", "x")->asText(), "first");
    // Both blocks are listed, each with its own spelling.
    EXPECT_EQ(file.keysBelow("a"), (Lines{"A", "a"}));
    ASSERT_TRUE(file.deleteKey("A", kNow));
    EXPECT_FALSE(file.keyExists("A"));
    // Deleting removes both blocks and their lines; only B remains.
    EXPECT_EQ(file.serialize(), "WINE REGISTRY Version 2\n\n[B] 1\n");
}

// Many keys, changed here and there: everything between the changes is written back as it
// was, whichever blocks were deleted, changed or added around it.
TEST(RegistryFile, ChangesAmongManyKeysLeaveEverythingElseAsItWas) {
    // Thousands of blocks, so changes in the middle need not touch what lies around them.
    constexpr int kKeys = 3000;
    // Each key number is 100000 + i, so all are six digits long and sort as strings in numeric
    // order.
    auto header = [](int i) { return "[K\\\\" + std::to_string(100000 + i) + "] 1\n"; };
    auto block = [&](int i) {
        // Keys with i % 3 nonzero get a hex value with a continuation line; the others get CRLF
        // line ends and a dword. Both kinds must be written back unchanged.
        return "\n" + header(i) + "#time=1\n\"a\"=\"" + std::to_string(i) + "\"\n" +
               (i % 3 ? "\"b\"=hex:01,\\\n  02\n" : "\r\n\"c\"=dword:00000001\r\n");
    };
    std::string text = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n";
    for (int i = 0; i < kKeys; ++i) text += block(i);
    RegistryFile file = parsed(text);
    // The lower-case K also checks that lookups ignore case among many keys.
    const auto key = [](int i) { return "k\\" + std::to_string(100000 + i); };
    for (int i : {0, 10, 11, 1500, kKeys - 1}) ASSERT_TRUE(file.deleteKey(key(i), kNow));
    ASSERT_TRUE(file.setValue(key(12), RegValue::text("a", "changed"), false, kNow));
    ASSERT_TRUE(file.deleteValue(key(2000), "b"));
    // k\1029990 is a new key. Key 102999 was deleted, and "1029990" sorts after "102998", so the
    // expected text puts its block after block 2998.
    ASSERT_TRUE(file.setValue(key(2999) + "0", RegValue::dword("n", 2), true, kNow));

    std::string expected = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n";
    for (int i = 0; i < kKeys; ++i) {
        if (i == 0 || i == 10 || i == 11 || i == 1500 || i == kKeys - 1) continue;
        std::string b = block(i);
        // 8 is the length of "a"="12" with its quotes, the whole old value line.
        if (i == 12) b.replace(b.find("\"a\"=\"12\""), 8, "\"a\"=\"changed\"");
        // 2000 % 3 is 2, so b is the block's last value; erasing to the end removes its line and
        // its continuation.
        if (i == 2000) b.erase(b.find("\"b\""));
        expected += b;
        if (i == kKeys - 2) {
            expected += "\n[K\\\\1029990] 1700000000\n"s + kNowTime + "\n\"n\"=dword:00000002\n";
        }
    }
    std::string streamed;
    // write hands the text to the callback in pieces, and the callback returns true to go on; the
    // joined pieces must equal serialize().
    ASSERT_TRUE(file.write([&](std::string_view piece) {
        streamed += piece;
        return true;
    }));
    EXPECT_EQ(streamed, expected);
    EXPECT_EQ(file.serialize(), expected);
    // Key 13 (13 % 3 = 1) keeps a and its two-line b when the expected text is parsed again.
    EXPECT_EQ(parsed(expected).valueNames(key(13)), (Lines{"a", "b"}));
}

// Escapes and forms that Wine's writer uses but this writer never produces must still be read.
TEST(RegistryFile, ReadsWhatOnlyWineWrites) {
    // The header escapes a ']' in the key name, and the lookups below name it without the
    // backslash.
    RegistryFile file = parsed(
        "WINE REGISTRY Version 2\n\n[K\\\\Br\\]acket] 1\n"
        "\"wide\"=\"\\x20ac!\"\n"  // beyond 8 bits: UTF-8
        "\"oct\"=\"\\1x\\033\"\n"  // octal escapes
        "\"odd\"=weird:stuff\n"    // an unknown type: listed, kept, not read
        "\"cont\"=hex:01,\\\n  02\n");
    // \x20ac is a UTF-16 unit above 8 bits and reads as three bytes of UTF-8.
    EXPECT_EQ(file.value("K\\Br]acket", "wide")->data, "\xe2\x82\xac!\0"s);
    // \1 and \033 are octal escapes giving bytes 0x01 and 0x1b.
    EXPECT_EQ(file.value("K\\Br]acket", "oct")->data, "\x01x\x1b\0"s);
    // An unknown value type cannot be read as a value.
    EXPECT_FALSE(file.value("K\\Br]acket", "odd"));
    EXPECT_EQ(file.value("K\\Br]acket", "cont")->data, "\x01\x02");
    // The unknown value still has a name, and names come back in file order.
    EXPECT_EQ(file.valueNames("K\\Br]acket"), (Lines{"wide", "oct", "odd", "cont"}));
}

// Each text must be refused with a nonempty message: empty input, another header, an unclosed key
// header, NUL bytes, and files cut inside a value.
TEST(RegistryFile, RejectsWhatIsNotARegistryFile) {
    const std::string damaged[] = {
        "",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software]\n",
        "WINE REGISTRY Version 2\n\n[Software\\\\Unclosed 1\n",
        "WINE REGISTRY Version 2\n\n[A] 1\n\0\0\0\0"s,
        // Cut short in the middle of a value: its line, or after a continued line.
        "WINE REGISTRY Version 2\n\n[A] 1\n\"x\"=\"1\"\n\"y\"=\"unterminat",
        "WINE REGISTRY Version 2\n\n[A] 1\n\"x\"=hex:01,02,\\\n",
        "WINE REGISTRY Version 2\n\n[A] 1\n\"x\"=hex:01,02,\\\n  03,",
    };
    for (const auto& text : damaged) {
        std::string error;
        // The error out-parameter is checked as well, so a refusal must always come with a
        // message.
        EXPECT_FALSE(RegistryFile::parse(text, &error));
        EXPECT_FALSE(error.empty());
    }
}

// A prefix in a temporary folder holding copies of Wine's files.
class RegistryOnDisk : public ::testing::Test {
  protected:
    // copy_file copies the source's permissions; adding owner_write lets the Registry rewrite the
    // copies whatever mode the fixtures have.
    void SetUp() override {
        for (const char* name : {"system.reg", "user.reg"}) {
            fs::copy_file(fixture(name), dir.path() / name);
            fs::permissions(dir.path() / name, fs::perms::owner_write, fs::perm_options::add);
        }
    }
    // Each Registry built in a test gets its own Prefix on the same temporary folder.
    Prefix prefix() const { return Prefix(dir.path()); }

    TempDir dir;
};

// Each root reads from the file that holds it, and ClassesRoot and CurrentConfig are views inside
// system.reg.
TEST_F(RegistryOnDisk, RootsMapToTheirFiles) {
    Registry reg(prefix());
    EXPECT_EQ(reg.readString(RegRoot::LocalMachine,
                             "\\Software\\Microsoft\\Windows NT\\CurrentVersion", "CSDVersion"),
              "Service Pack 1");
    EXPECT_EQ(reg.readString(RegRoot::ClassesRoot, ".chm", ""), "chm.file");
    EXPECT_EQ(reg.readString(RegRoot::CurrentUser, "Control Panel\\Colors", "Menu"), "255 255 255");
    // The value exists but is a dword, so readString returns nothing.
    EXPECT_FALSE(reg.readString(RegRoot::LocalMachine, "System\\Select", "Current"));  // a dword
    // No copied file holds the Users root, so it has no key and writes to it return NotFound
    // instead of creating one.
    EXPECT_FALSE(reg.keyExists(RegRoot::Users, ""));
    EXPECT_EQ(reg.setValue(RegRoot::Users, "X", RegValue::dword("v", 1)), RegStatus::NotFound);

    // A CurrentConfig write lands under Hardware Profiles\Current of system.reg, as the parse of
    // the written file below shows.
    ASSERT_EQ(reg.setValue(RegRoot::CurrentConfig, "Software\\X", RegValue::dword("v", 1)),
              RegStatus::Ok);
    auto sys = parsed(slurp(dir.path() / "system.reg"));
    EXPECT_TRUE(
        sys.value("System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\X", "v"));
    // A ClassesRoot write shows up under Software\Classes of LocalMachine.
    ASSERT_EQ(reg.setValue(RegRoot::ClassesRoot, ".vlm", RegValue::text("", "vlmfile")),
              RegStatus::Ok);
    EXPECT_EQ(reg.readString(RegRoot::LocalMachine, "Software\\Classes\\.vlm", ""), "vlmfile");
}

// Two Registry objects on one prefix: what the writer saves, the reader sees on its next read.
TEST_F(RegistryOnDisk, ChangesGoToDiskAndOtherReadersSeeThem) {
    Registry writer(prefix());
    Registry reader(prefix());
    std::string before = slurp(dir.path() / "user.reg");
    // The reader reads before the write; its later read must still see the new value.
    EXPECT_FALSE(reader.readValue(RegRoot::CurrentUser, "Software\\Wine", "Version"));
    ASSERT_EQ(
        writer.setValue(RegRoot::CurrentUser, "Software\\Wine", RegValue::text("Version", "win98")),
        RegStatus::Ok);
    EXPECT_EQ(reader.readString(RegRoot::CurrentUser, "software\\wine", "version"), "win98");
    auto diff = diffLines(before, slurp(dir.path() / "user.reg"));
    EXPECT_TRUE(diff.removed.empty());
    // Software\Wine did not exist and setValue creates it by default, so four lines are added:
    // blank, header, #time and value.
    ASSERT_EQ(diff.added.size(), 4u);
    EXPECT_EQ(diff.added.back(), "\"Version\"=\"win98\"");

    EXPECT_EQ(writer.deleteValue(RegRoot::CurrentUser, "Software\\Wine", "Version"), RegStatus::Ok);
    // The value is already gone, so the second delete is NotFound.
    EXPECT_EQ(writer.deleteValue(RegRoot::CurrentUser, "Software\\Wine", "Version"),
              RegStatus::NotFound);
    EXPECT_FALSE(reader.readValue(RegRoot::CurrentUser, "Software\\Wine", "Version"));
    EXPECT_EQ(writer.deleteKey(RegRoot::CurrentUser, "Software\\Wine"), RegStatus::Ok);
    EXPECT_EQ(writer.deleteKey(RegRoot::CurrentUser, "Software\\Wine"), RegStatus::NotFound);
    // Passing false forbids creating the deleted key again, so the write is NotFound.
    EXPECT_EQ(
        writer.setValue(RegRoot::CurrentUser, "Software\\Wine", RegValue::dword("v", 1), false),
        RegStatus::NotFound);
}

// With the architecture of the prefix's other file: Wine takes a file without one for a 32-bit
// installation and refuses to start a 64-bit one in it.
TEST_F(RegistryOnDisk, AMissingFileIsCreatedOnFirstWrite) {
    // Without user.reg, reads find nothing and the first write creates the file.
    fs::remove(dir.path() / "user.reg");
    Registry reg(prefix());
    EXPECT_FALSE(reg.keyExists(RegRoot::CurrentUser, "Software"));
    EXPECT_EQ(reg.createKey(RegRoot::CurrentUser, "Software\\Kestrova"), RegStatus::Ok);
    std::string text = slurp(dir.path() / "user.reg");
    // The new file starts with the user-relative header and the #arch line of the prefix's other
    // file, then the new key.
    EXPECT_TRUE(
        text.starts_with("WINE REGISTRY Version 2\n;; All keys relative to "
                         "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n"
                         "[Software\\\\Kestrova] "))
        << text;
    // A new Registry on the prefix finds the created key, so the file was written to disk.
    EXPECT_TRUE(Registry(prefix()).keyExists(RegRoot::CurrentUser, "Software\\Kestrova"));
}

// A file that fails to parse is never written: reads return nothing and writes fail.
TEST_F(RegistryOnDisk, ADamagedFileIsNeverOverwritten) {
    const std::string damaged = "WINE REGISTRY Version 2\n\n[Software\\\\Cut";
    spit(dir.path() / "system.reg", damaged);
    Registry reg(prefix());
    EXPECT_FALSE(reg.keyExists(RegRoot::LocalMachine, "Software"));
    // ClassesRoot lives in system.reg, so it fails too.
    EXPECT_FALSE(reg.readValue(RegRoot::ClassesRoot, ".chm", ""));
    EXPECT_EQ(reg.setValue(RegRoot::LocalMachine, "Software\\X", RegValue::dword("v", 1)),
              RegStatus::IoError);
    EXPECT_EQ(reg.deleteKey(RegRoot::LocalMachine, "Software"), RegStatus::IoError);
    // Byte for byte unchanged after both failed writes.
    EXPECT_EQ(slurp(dir.path() / "system.reg"), damaged);
    // The other file is unaffected.
    EXPECT_EQ(reg.setValue(RegRoot::CurrentUser, "Software\\X", RegValue::dword("v", 1)),
              RegStatus::Ok);
}

// A clean run's changes: each file is read once when first used, changed in memory, and
// written once at the end; reads in between see the changes.
TEST_F(RegistryOnDisk, ABatchWritesEachFileOnceAtItsEnd) {
    // Inside a batch, changes stay in memory until commitBatch.
    Registry reg(prefix());
    const fs::path user = dir.path() / "user.reg";
    const std::string before = slurp(user);
    reg.beginBatch();
    EXPECT_EQ(reg.setValue(RegRoot::CurrentUser, "Software\\X", RegValue::dword("a", 1)),
              RegStatus::Ok);
    EXPECT_EQ(reg.setValue(RegRoot::CurrentUser, "Software\\X", RegValue::dword("b", 2)),
              RegStatus::Ok);
    EXPECT_EQ(reg.deleteValue(RegRoot::CurrentUser, "Software\\X", "a"), RegStatus::Ok);
    // The batch's in-memory state already lacks "a", so the second delete is NotFound.
    EXPECT_EQ(reg.deleteValue(RegRoot::CurrentUser, "Software\\X", "a"), RegStatus::NotFound);
    // Reads inside the batch see its own changes.
    EXPECT_TRUE(reg.readValue(RegRoot::CurrentUser, "Software\\X", "b"));
    EXPECT_EQ(slurp(user), before);  // nothing written yet
    // commitBatch reports a status for each file; system.reg was not touched and still reports Ok.
    const Registry::BatchResult result = reg.commitBatch();
    EXPECT_EQ(result.user, RegStatus::Ok);
    EXPECT_EQ(result.machine, RegStatus::Ok);
    EXPECT_FALSE(reg.inBatch());
    auto diff = diffLines(before, slurp(user));
    EXPECT_TRUE(diff.removed.empty());
    EXPECT_EQ(diff.added.back(), "\"b\"=dword:00000002");
    // New Registry objects read the committed file from disk: b is there and a, deleted within the
    // batch, is not.
    EXPECT_TRUE(Registry(prefix()).readValue(RegRoot::CurrentUser, "Software\\X", "b"));
    EXPECT_FALSE(Registry(prefix()).readValue(RegRoot::CurrentUser, "Software\\X", "a"));
}

// In a batch, the damaged system.reg fails on its own while user.reg is still written.
TEST_F(RegistryOnDisk, ABatchOnADamagedFileChangesNothing) {
    const std::string damaged = "WINE REGISTRY Version 2\n\n[A] 1\n\"x\"=\"cut";
    spit(dir.path() / "system.reg", damaged);
    Registry reg(prefix());
    reg.beginBatch();
    // readable reports that the machine file cannot be parsed.
    EXPECT_FALSE(reg.readable(RegRoot::LocalMachine));
    EXPECT_EQ(reg.deleteKey(RegRoot::LocalMachine, "A"), RegStatus::IoError);
    EXPECT_EQ(reg.setValue(RegRoot::CurrentUser, "Software\\X", RegValue::dword("a", 1)),
              RegStatus::Ok);
    const Registry::BatchResult result = reg.commitBatch();
    // The machine file's failure in the batch carries through to its commit status.
    EXPECT_EQ(result.machine, RegStatus::IoError);
    EXPECT_EQ(result.user, RegStatus::Ok);
    EXPECT_EQ(slurp(dir.path() / "system.reg"), damaged);
}

// A value line that says it goes on, right before the next key, is taken as it stands. It
// would end the file once the keys behind it are gone, and the file would then read as one
// cut short: that change fails and the file stays as it was.
TEST_F(RegistryOnDisk, AValueRunningIntoTheNextKeyIsNeverLeftAtTheEnd) {
    // Value x of A ends with a continuation right before the header of A\B.
    const std::string damaged =
        "WINE REGISTRY Version 2\n\n[A] 1\n\"x\"=hex:01,02,\\\n[A\\\\B] 1\n\"y\"=\"1\"\n";
    spit(dir.path() / "system.reg", damaged);
    Registry reg(prefix());
    // The continued value does not hide the next key, so A\B still reads.
    EXPECT_TRUE(reg.readValue(RegRoot::LocalMachine, "A\\B", "y"));
    // Removing A\B would leave x's continuation as the last line, a file that reads as cut short,
    // so the delete fails with IoError.
    EXPECT_EQ(reg.deleteKey(RegRoot::LocalMachine, "A\\B"), RegStatus::IoError);
    // The failed delete leaves the file byte for byte as it was.
    EXPECT_EQ(slurp(dir.path() / "system.reg"), damaged);
    // A change that leaves a key behind it is written.
    EXPECT_EQ(reg.setValue(RegRoot::LocalMachine, "A\\B", RegValue::dword("z", 1)), RegStatus::Ok);
    // A new Registry reads z from disk, so that change was written.
    EXPECT_TRUE(Registry(prefix()).readValue(RegRoot::LocalMachine, "A\\B", "z"));
}

// A registry file that is a link: changed where it leads when that is a file of the
// prefix's owner inside the prefix; otherwise nothing changes and the change fails.
TEST_F(RegistryOnDisk, ALinkedFileIsUpdatedOnlyInsideThePrefix) {
    // user.reg becomes a relative link to a file inside the prefix; system.reg a link to a file in
    // another temporary folder.
    TempDir outside;
    fs::create_directory(dir.path() / "keep");
    fs::rename(dir.path() / "user.reg", dir.path() / "keep" / "user.reg");
    fs::create_symlink("keep/user.reg", dir.path() / "user.reg");
    fs::copy_file(dir.path() / "system.reg", outside.path() / "system.reg");
    fs::remove(dir.path() / "system.reg");
    fs::create_symlink(outside.path() / "system.reg", dir.path() / "system.reg");
    const std::string outsideBefore = slurp(outside.path() / "system.reg");

    Registry reg(prefix());
    EXPECT_EQ(reg.setValue(RegRoot::CurrentUser, "Software\\X", RegValue::dword("a", 1)),
              RegStatus::Ok);
    // The write went to the link's target and left the link itself in place.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "user.reg"));
    EXPECT_NE(slurp(dir.path() / "keep" / "user.reg").find("\"a\"=dword:00000001"),
              std::string::npos);

    // Reading through the outside link still works.
    EXPECT_TRUE(reg.keyExists(RegRoot::LocalMachine, "Software"));
    EXPECT_EQ(reg.setValue(RegRoot::LocalMachine, "Software\\X", RegValue::dword("a", 1)),
              RegStatus::IoError);
    // The failed write is not kept in memory either.
    EXPECT_FALSE(reg.readValue(RegRoot::LocalMachine, "Software\\X", "a"));  // not even read
    EXPECT_TRUE(fs::is_symlink(dir.path() / "system.reg"));
    // The outside file is unchanged.
    EXPECT_EQ(slurp(outside.path() / "system.reg"), outsideBefore);
}

// Holds the lock of a fake Wine server directory from a child process, as the real server
// holds it.
class FakeWineServer {
  public:
    // Creates the server directory with empty socket and lock files; the lock is free until
    // hold().
    explicit FakeWineServer(const fs::path& prefixRoot) : dir_(wineServerDirectory(prefixRoot)) {
        fs::create_directories(dir_);
        spit(dir_ / "socket", "");
        spit(dir_ / "lock", "");
    }
    // The error_code form of remove_all keeps the destructor from throwing.
    ~FakeWineServer() {
        release();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A child process takes the lock because fcntl record locks belong to a process: the parent's
    // own lock would not conflict with its own lock check.
    void hold() {
        // ready carries one byte from the child, 'y' or 'n'; closing done's write end tells the
        // child to quit.
        int ready[2], done[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(done), 0);
        child_ = ::fork();
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            ::close(done[1]);
            ::close(ready[0]);
            ::alarm(60);  // never outlive a parent that died without releasing
            // If open fails, fcntl fails on -1 and the child sends 'n'.
            int fd = ::open((dir_ / "lock").c_str(), O_RDWR);
            // Zeroed l_start and l_len make the write lock cover the whole file.
            struct flock lk {};
            lk.l_type = F_WRLCK;
            lk.l_whence = SEEK_SET;
            // F_SETLK does not wait; it fails at once if another process holds the lock.
            char c = ::fcntl(fd, F_SETLK, &lk) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(done[0], &c, 1);  // until the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        // Keeping the write end of done open is what holds the child, and the lock, alive.
        release_ = done[1];
        char c = 0;
        // Blocks until the child has tried the lock.
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        // A failed assert here returns early, but child_ is set, so release() still closes the
        // pipe and reaps the child.
        ASSERT_EQ(c, 'y');
    }
    void release() {
        // Skipped when no child was forked or it was already reaped, so the destructor can always
        // call it.
        if (child_ <= 0) return;
        ::close(release_);
        ::waitpid(child_, nullptr, 0);
        // Setting child_ to -1 makes a second release() do nothing.
        child_ = -1;
    }

  private:
    // Server directory derived from the prefix root, created by the constructor.
    fs::path dir_;
    // Process holding the lock; -1 when there is none.
    pid_t child_ = -1;
    // Write end of the done pipe; closing it lets the child exit.
    int release_ = -1;
};

// While the lock is held, every write returns Busy and changes nothing; reads still work.
TEST_F(RegistryOnDisk, WritesAreRefusedWhileAWineServerRuns) {
    Registry reg(prefix());
    FakeWineServer server(dir.path());
    // The directory and lock file exist, but with no lock held the server counts as not running.
    EXPECT_FALSE(reg.wineServerRunning());  // a directory left behind, nobody holds the lock
    server.hold();
    EXPECT_TRUE(reg.wineServerRunning());
    std::string before = slurp(dir.path() / "system.reg");
    EXPECT_EQ(reg.setValue(RegRoot::LocalMachine, "Software\\X", RegValue::dword("v", 1)),
              RegStatus::Busy);
    EXPECT_EQ(reg.deleteKey(RegRoot::ClassesRoot, ".chm"), RegStatus::Busy);
    EXPECT_EQ(reg.deleteValue(RegRoot::ClassesRoot, ".chm", ""), RegStatus::Busy);
    EXPECT_EQ(reg.createKey(RegRoot::LocalMachine, "Software\\X"), RegStatus::Busy);
    EXPECT_EQ(slurp(dir.path() / "system.reg"), before);
    EXPECT_EQ(reg.readString(RegRoot::ClassesRoot, ".chm", ""), "chm.file");  // reads go on
    server.release();
    EXPECT_FALSE(reg.wineServerRunning());
    // Once the lock is released, writes go through again.
    EXPECT_EQ(reg.setValue(RegRoot::LocalMachine, "Software\\X", RegValue::dword("v", 1)),
              RegStatus::Ok);
}

// Debian's Wine keeps the server's folder in a private folder of /tmp that the prefix's file
// `wineserver` names.
TEST_F(RegistryOnDisk, AServerInThePrivateFolderThePrefixNamesCountsToo) {
    // A private folder of the test's own, where the server's would be.
    TempDir privateFolder("wine-vlm");
    // The wineserver file holds only the base name of the folder, which is resolved in the folder
    // the test's TempDir was made in.
    spit(dir.path() / "wineserver", privateFolder.path().filename().string());
    // The server directory derived from the prefix now lies inside that private folder.
    EXPECT_EQ(wineServerDirectory(dir.path()).parent_path(), privateFolder.path());
    Registry reg(prefix());
    FakeWineServer server(dir.path());
    server.hold();
    EXPECT_TRUE(reg.wineServerRunning());
    EXPECT_EQ(reg.createKey(RegRoot::LocalMachine, "Software\\X"), RegStatus::Busy);
    server.release();
    // With the server gone and its folder removed, writes succeed.
    fs::remove_all(privateFolder.path());
    EXPECT_EQ(reg.createKey(RegRoot::LocalMachine, "Software\\X"), RegStatus::Ok);
    // A name that climbs out, is empty, or holds a slash is ignored and adds no directory.
    for (const char* odd : {"../etc", "", "a/b"}) {
        spit(dir.path() / "wineserver", odd);
        EXPECT_EQ(wineServerDirectories(dir.path()).size(), 1u) << odd;  // only /tmp/.wine-<uid>
    }
}

// Two processes write at once; every change of each must survive.
TEST_F(RegistryOnDisk, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kValues = 50;
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        // The child ends with _exit so the forked copy never returns into gtest's runner or its
        // teardown.
        if (children[p] == 0) {
            Registry reg(prefix());
            int failures = 0;
            for (int i = 0; i < kValues; ++i) {
                auto name = "p" + std::to_string(p) + "_" + std::to_string(i);
                // Each non-Ok status counts as a failure, and the child's exit status reports
                // whether there were any.
                failures += reg.setValue(RegRoot::CurrentUser, "Software\\Race",
                                         RegValue::dword(name, i)) != RegStatus::Ok;
                // Each append reads the list and writes it back, so interleaved appends only all
                // survive if each read-change-write is done under a lock.
                failures += reg.appendMultiString(RegRoot::CurrentUser, "Software\\Race", "list",
                                                  {name}) != RegStatus::Ok;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Registry reg(prefix());
    // 50 dwords from each process plus the one list value: 101 names.
    EXPECT_EQ(reg.valueNames(RegRoot::CurrentUser, "Software\\Race").size(), 2u * kValues + 1);
    const std::string list = reg.readValue(RegRoot::CurrentUser, "Software\\Race", "list")->data;
    // Each of the 100 entries ends in a NUL, and the list has one terminator, so there are 101
    // NULs.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\0'), 2 * kValues + 1);
    // 49 is 0x31, stored as a 4-byte little-endian dword.
    EXPECT_EQ(reg.readValue(RegRoot::CurrentUser, "Software\\Race", "p1_49")->data, "\x31\0\0\0"s);
}

}  // namespace
}  // namespace velmora::platform
