// SPDX-License-Identifier: GPL-3.0-or-later
// The files of Windows' registry tools: an export Wine's reg.exe wrote is read value for
// value, a damaged one is refused whole, and the import files Velmora hands to Wine say
// exactly the change.

#include "registry/regexport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/atomicfile.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string wineExport() {
    const auto bytes =
        readWholeFile(fs::path(VELMORA_FIXTURES_DIR) / "regexport" / "wine8-export.reg");
    EXPECT_TRUE(bytes);
    return bytes.value_or("");
}

std::string utf16(std::string_view utf8) {
    return "\xFF\xFE" + utf8ToUtf16le(utf8);
}

const RegValue* find(const ExportedKey& key, std::string_view name) {
    for (const RegValue& value : key.values) {
        if (value.name == name) return &value;
    }
    return nullptr;
}

TEST(RegExport, ReadsWhatWinesRegExportWrote) {
    std::string error;
    const auto keys = parseRegExport(wineExport(), &error);
    ASSERT_TRUE(keys) << error;
    ASSERT_EQ(keys->size(), 2u);
    const ExportedKey& evil = (*keys)[0];
    EXPECT_EQ(evil.path, "HKEY_CURRENT_USER\\Software\\Evil");
    EXPECT_EQ((*keys)[1].path, "HKEY_CURRENT_USER\\Software\\Evil\\Sub Key");

    const RegValue* def = find(evil, "");
    ASSERT_TRUE(def);
    EXPECT_EQ(def->type, kRegSz);
    EXPECT_EQ(def->asText(), "C:\\Trojan\\x.exe \"q\"");
    // A value split over continuation lines comes back whole.
    const RegValue* bin = find(evil, "bin");
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->type, kRegBinary);
    ASSERT_EQ(bin->data.size(), 0x2cu);
    for (size_t i = 0; i < bin->data.size(); ++i) EXPECT_EQ(uint8_t(bin->data[i]), i);
    const RegValue* dw = find(evil, "dw");
    ASSERT_TRUE(dw);
    EXPECT_EQ(dw->type, kRegDword);
    EXPECT_EQ(dw->data, "\xef\xbe\xad\xde"s);
    const RegValue* ex = find(evil, "ex");
    ASSERT_TRUE(ex);
    EXPECT_EQ(ex->type, kRegExpandSz);
    EXPECT_EQ(ex->asText(), "%PATH%");
    EXPECT_EQ(ex->stored, utf8ToUtf16le("%PATH%"s + '\0'));
    const RegValue* none = find(evil, "none");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->type, kRegNone);
    EXPECT_TRUE(none->data.empty());
    // Names and text beyond ASCII, as UTF-16 holds them.
    const RegValue* snow = find(evil, "R\u00fan \u2603");
    ASSERT_TRUE(snow);
    EXPECT_EQ(snow->asText(), "snow \u2603");
    const RegValue* multi = find((*keys)[1], "multi");
    ASSERT_TRUE(multi);
    EXPECT_EQ(multi->type, kRegMultiSz);
    EXPECT_EQ(multi->data, "a\0b c\0\0"s);
}

TEST(RegExport, RefusesWhatIsNotAWholeExport) {
    const std::string good = wineExport();
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"no header", utf16("[HKEY_CURRENT_USER\\X]\r\n\"a\"=\"b\"\r\n")},
        {"an older header", utf16("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\X]\r\n")},
        {"cut in a UTF-16 unit", good.substr(0, good.size() - 1)},
        {"cut after a continuation",
         utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\X]\r\n"
               "\"a\"=hex:01,\\\r\n")},
        {"a value before any key",
         utf16("Windows Registry Editor Version 5.00\r\n\"a\"=\"b\"\r\n")},
        {"an unended name",
         utf16("Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\X]\r\n\"a=\"b\"\r\n")},
        {"a bad number", utf16("Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\X]\r\n"
                               "\"a\"=dword:12\r\n")},
        {"a deletion", utf16("Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\X]\r\n"
                             "\"a\"=-\r\n")},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseRegExport(c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(RegExport, ImportFileSaysTheChangeExactly) {
    RegValue odd = RegValue::text("say \"hi\"\\", "caf\u00e9");
    RegValue dword = RegValue::dword("", 0x01020304);
    const auto file = regImportFile({
        {RegImportStep::Kind::DeleteKey, "HKEY_CURRENT_USER\\Software\\Evil", {}},
        {RegImportStep::Kind::DeleteValue, "HKEY_LOCAL_MACHINE\\Run", RegValue::text("x", "")},
        {RegImportStep::Kind::SetValue, "HKEY_CURRENT_USER\\A", odd},
        {RegImportStep::Kind::SetValue, "HKEY_CURRENT_USER\\A", dword},
    });
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->starts_with("\xFF\xFE"));
    EXPECT_EQ(utf16leToUtf8(file->substr(2)),
              "Windows Registry Editor Version 5.00\r\n"
              "\r\n[-HKEY_CURRENT_USER\\Software\\Evil]\r\n"
              "\r\n[HKEY_LOCAL_MACHINE\\Run]\r\n\"x\"=-\r\n"
              "\r\n[HKEY_CURRENT_USER\\A]\r\n"
              "\"say \\\"hi\\\"\\\\\"=hex(1):63,00,61,00,66,00,e9,00,00,00\r\n"
              "\r\n[HKEY_CURRENT_USER\\A]\r\n@=hex(4):04,03,02,01\r\n");
    // A name that would end its line is never written.
    EXPECT_FALSE(regImportFile(
        {{RegImportStep::Kind::SetValue, "HKEY_CURRENT_USER\\A", RegValue::text("a\nb", "")}}));
    EXPECT_FALSE(regImportFile({{RegImportStep::Kind::DeleteKey, "HKEY_CURRENT_USER\\A\nB", {}}}));
}

TEST(RegExport, TextKeepsEveryUnit) {
    // A lone surrogate comes back as it was.
    const std::string units = "\x3d\xd8\x41\x00"s;  // U+D83D alone, then 'A'
    const RegValue value = valueFromWire("v", kRegSz, units + "\0\0"s);
    EXPECT_EQ(wireBytes(value), units + "\0\0"s);
    EXPECT_EQ(utf8ToUtf16le(utf16leToUtf8(units)), units);
    // A byte that starts no UTF-8 sequence goes out as the code point of the same number, read
    // back as that code point's UTF-8, and the unit comes back as it was.
    EXPECT_EQ(utf8ToUtf16le("a\xff"s), "a\0\xff\0"s);
    EXPECT_EQ(utf16leToUtf8(utf8ToUtf16le("\xff"s)), "\xc3\xbf");
    EXPECT_EQ(utf8ToUtf16le(utf16leToUtf8("\xff\0"s)), "\xff\0"s);
}

// Brackets in a key's name are written as they are, and read back so: Wine's reg.exe takes a
// key line's name up to its last ']'.
TEST(RegExport, KeyNamesWithBracketsGoIntoAnImportFileAndComeBack) {
    const auto remove =
        regImportFile({{RegImportStep::Kind::DeleteKey, "HKEY_CURRENT_USER\\A]", {}}});
    ASSERT_TRUE(remove);
    EXPECT_EQ(utf16leToUtf8(remove->substr(2)),
              "Windows Registry Editor Version 5.00\r\n\r\n[-HKEY_CURRENT_USER\\A]]\r\n");
    const std::string path = "HKEY_CURRENT_USER\\x]y\\[z] \\]";
    const auto create =
        regImportFile({{RegImportStep::Kind::SetValue, path, RegValue::text("v]", "[1]")}});
    ASSERT_TRUE(create);
    const auto back = parseRegExport(*create);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ((*back)[0].path, path);
    ASSERT_EQ((*back)[0].values.size(), 1u);
    EXPECT_EQ((*back)[0].values[0].name, "v]");
    EXPECT_EQ((*back)[0].values[0].asText(), "[1]");
}

}  // namespace
}  // namespace velmora::platform
