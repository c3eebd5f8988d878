#include "database/trojantable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(FingerprintList, ParsesOnlyThirtyTwoLowerCaseHexDigits) {
    const std::string valid = "0123456789abcdeffedcba9876543210";
    const auto digest = parseFingerprint(valid);
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->bytes[0], 0x01);
    EXPECT_EQ(digest->bytes[7], 0xef);
    EXPECT_EQ(digest->bytes[15], 0x10);
    EXPECT_EQ(fingerprintText(*digest), valid);
    EXPECT_FALSE(parseFingerprint(valid.substr(1)));
    EXPECT_FALSE(parseFingerprint(valid + "0"));
    EXPECT_FALSE(parseFingerprint(""));
    // Every byte value in every place: only '0'-'9' and 'a'-'f' make a digit.
    for (size_t at = 0; at < 32; ++at) {
        for (int byte = 0; byte < 256; ++byte) {
            std::string text = valid;
            text[at] = static_cast<char>(byte);
            const bool digit = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f');
            const auto parsed = parseFingerprint(text);
            ASSERT_EQ(parsed.has_value(), digit) << at << " " << byte;
            if (digit) EXPECT_EQ(fingerprintText(*parsed), text);
        }
    }
}

TEST(FingerprintList, KeepsEveryTextAsGivenAndMatchesOnlyBeforeTheFirstEmptySlot) {
    const std::string a = "00000000000000000000000000000000";
    const std::string b = "ffffffffffffffffffffffffffffff0f";
    const std::vector<std::string> texts = {a, "Not a fingerprint", b.substr(0, 31) + "F", "", b};
    const FingerprintList list = texts;
    ASSERT_EQ(list.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(list.text(i), texts[i]) << i;
    EXPECT_TRUE(list.isDigest(0));
    EXPECT_FALSE(list.isDigest(1));
    EXPECT_FALSE(list.isDigest(2));
    EXPECT_TRUE(list.isDigest(4));
    std::vector<size_t> digests;
    list.forEachDigest([&](size_t i, const Md5Digest& d) {
        digests.push_back(i);
        EXPECT_EQ(fingerprintText(d), texts[i]);
    });
    EXPECT_EQ(digests, (std::vector<size_t>{0, 4}));

    EXPECT_TRUE(list.holdsBeforeEmpty(a));
    EXPECT_TRUE(list.holdsBeforeEmpty("Not a fingerprint"));
    EXPECT_FALSE(list.holdsBeforeEmpty(b));  // after the empty slot
    EXPECT_FALSE(list.holdsBeforeEmpty(""));
    FingerprintList plain;
    plain.push_back(b);
    EXPECT_TRUE(plain.holdsBeforeEmpty(b));
    EXPECT_FALSE(plain.holdsBeforeEmpty(a));
}

}  // namespace
}  // namespace velmora
