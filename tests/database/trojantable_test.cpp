// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/trojantable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// Two characters make one byte, the first giving its high half: "01" gives byte 0 the value 0x01,
// characters 14 and 15 ("ef") give byte 7, and the last two ("10") give byte 15. fingerprintText
// writes the same 32 lower-case characters back.
TEST(FingerprintList, ParsesOnlyThirtyTwoLowerCaseHexDigits) {
    const std::string valid = "0123456789abcdeffedcba9876543210";
    const auto digest = parseFingerprint(valid);
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->bytes[0], 0x01);
    EXPECT_EQ(digest->bytes[7], 0xef);
    EXPECT_EQ(digest->bytes[15], 0x10);
    EXPECT_EQ(fingerprintText(*digest), valid);
    // One character short, one too many or none at all is refused, so the length must be exactly
    // 32.
    EXPECT_FALSE(parseFingerprint(valid.substr(1)));
    EXPECT_FALSE(parseFingerprint(valid + "0"));
    EXPECT_FALSE(parseFingerprint(""));
    // Every byte value in every place: only '0'-'9' and 'a'-'f' make a digit.
    for (size_t at = 0; at < 32; ++at) {
        // 32 places times 256 values makes 8192 texts; upper-case 'A' to 'F' are refused like any
        // other non-digit.
        for (int byte = 0; byte < 256; ++byte) {
            std::string text = valid;
            text[at] = static_cast<char>(byte);
            const bool digit = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f');
            const auto parsed = parseFingerprint(text);
            // ASSERT ends the test at the first wrong verdict instead of reporting thousands of
            // them.
            ASSERT_EQ(parsed.has_value(), digit) << at << " " << byte;
            if (digit) {
                EXPECT_EQ(fingerprintText(*parsed), text);
            }
        }
    }
}

TEST(FingerprintList, KeepsEveryTextAsGivenAndMatchesOnlyBeforeTheFirstEmptySlot) {
    const std::string a = "00000000000000000000000000000000";
    const std::string b = "ffffffffffffffffffffffffffffff0f";
    // Index 2 differs from b only by an upper-case last digit, so it is kept as text but is no
    // digest; index 3 is the empty slot.
    const std::vector<std::string> texts = {a, "Not a fingerprint", b.substr(0, 31) + "F", "", b};
    const FingerprintList list = texts;
    ASSERT_EQ(list.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(list.text(i), texts[i]) << i;
    EXPECT_TRUE(list.isDigest(0));
    EXPECT_FALSE(list.isDigest(1));
    EXPECT_FALSE(list.isDigest(2));
    EXPECT_TRUE(list.isDigest(4));
    std::vector<size_t> digests;
    // forEachDigest visits only the entries that parse, in list order, handing each one its index.
    list.forEachDigest([&](size_t i, const Md5Digest& d) {
        digests.push_back(i);
        EXPECT_EQ(fingerprintText(d), texts[i]);
    });
    EXPECT_EQ(digests, (std::vector<size_t>{0, 4}));

    // The whole text is compared, digest or not, against the entries up to the first empty one; b
    // sits at index 4, past the empty slot at 3, so it is not found.
    EXPECT_TRUE(list.holdsBeforeEmpty(a));
    EXPECT_TRUE(list.holdsBeforeEmpty("Not a fingerprint"));
    EXPECT_FALSE(list.holdsBeforeEmpty(b));  // after the empty slot
    EXPECT_FALSE(list.holdsBeforeEmpty(""));
    // A list with no empty slot is searched to its end.
    FingerprintList plain;
    plain.push_back(b);
    EXPECT_TRUE(plain.holdsBeforeEmpty(b));
    EXPECT_FALSE(plain.holdsBeforeEmpty(a));
}

TEST(CleanerList, GivesBackEveryRecordAsPushed) {
    const std::string longText(300, 'k');  // lengths past one varint byte
    // The records cover ids 0 and 255, all-empty strings, strings of 300 and 301 characters and a
    // three-byte param with a NUL inside, which must keep its full length.
    const std::vector<tcleanrec> records = {
        {2, platform::RegRoot::None, "", "x", "HKLM\\Software\\Bench\\Key1"},
        {2, platform::RegRoot::None, "", "x", "HKLM\\Software\\Bench\\Key12"},
        {2, platform::RegRoot::None, "", "x", "HKLM\\Software\\Bench\\Key2"},
        {1, platform::RegRoot::None, "", "C:\\windows\\a.exe", ""},
        {255, platform::RegRoot::CurrentConfig, "HKEY_CURRENT_CONFIG", longText, longText + "z"},
        {6, platform::RegRoot::LocalMachine, "HKEY_LOCAL_MACHINE", "", std::string("a\0b", 3)},
        {0, platform::RegRoot::None, "", "", ""},
    };
    CleanerList list;
    // A list with nothing pushed has begin equal to end.
    EXPECT_EQ(list.begin(), list.end());
    for (const tcleanrec& r : records) list.push_back(r);
    ASSERT_EQ(list.size(), records.size());
    size_t i = 0;
    for (const tcleanrec& r : list) {
        // Stops the loop if iteration gives back more records than were pushed.
        ASSERT_LT(i, records.size());
        EXPECT_EQ(r.id, records[i].id) << i;
        EXPECT_EQ(r.root, records[i].root) << i;
        EXPECT_EQ(r.rootname, records[i].rootname) << i;
        EXPECT_EQ(r.target, records[i].target) << i;
        EXPECT_EQ(r.param, records[i].param) << i;
        ++i;
    }
    EXPECT_EQ(i, records.size());
    // A copy reads the same and grows on its own.
    CleanerList copy = list;
    copy.push_back(records[0]);
    EXPECT_EQ(copy.size(), list.size() + 1);
    tcleanrec last;
    // The copy's last record is the one pushed onto it, so push_back appends at the end; the size
    // check above shows the original did not grow with it.
    for (const tcleanrec& r : copy) last = r;
    EXPECT_EQ(last.param, records[0].param);
}

}  // namespace
}  // namespace velmora
