// SPDX-License-Identifier: GPL-3.0-or-later
#include "qdb/qdbformat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

uint32_t firstGeneratorValue(const QdbKey& key) {
    uint32_t s = 0;
    for (int i = 0; i < 5; ++i) s ^= static_cast<uint32_t>(qdbReadInt32(key.data() + 4 * i));
    return s * 1664525u + 1013904223u;
}

TEST(QdbCipher, SectionsAreCutIntoBlocksWithFreshStarts) {
    QdbKey key = qdbCipherKey("morvatesk");
    EXPECT_EQ(qdbCipherBlockSize(1000), 1024u);  // no full block, then a block of 1,000
    EXPECT_EQ(qdbCipherBlockSize(10), 1024u);
    EXPECT_EQ(qdbCipherBlockSize(524289), 524288u);

    // 524,289 bytes: a full block and a block of one byte, XORed with the low byte of the
    // first generator value.
    std::vector<uint8_t> section(524289, 0);
    qdbCipherSection(section.data(), section.size(), key);
    EXPECT_EQ(section.back(), firstGeneratorValue(key) & 0xFF);
    std::vector<uint8_t> whole(524288, 0);
    qdbCipherBlock(whole.data(), whole.size(), key);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), section.begin()));

    // 1,000 bytes are one block: the words after the first are not restarted.
    std::vector<uint8_t> small(1000, 0);
    qdbCipherSection(small.data(), small.size(), key);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), whole.begin()));

    // Enciphering twice gives the plain bytes back.
    qdbCipherSection(small.data(), small.size(), key);
    EXPECT_EQ(small, std::vector<uint8_t>(1000, 0));
}

std::string hex(const QdbKey& key) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : key) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Known answers, worked out apart from this code: the key is SHA-1 of the password, the check
// value SHA-1 of the key up to its first zero byte.
TEST(QdbCipher, CheckValueHashesTheKeyUpToItsFirstZeroByte) {
    // No zero byte in this key: the check value hashes all 20 bytes.
    EXPECT_EQ(hex(qdbCipherKey("morvatesk")), "90bc682994c6fbabbd10ac4035d82c2f91e705cb");
    EXPECT_EQ(hex(qdbPasswordCheck("morvatesk")), "e9452313d8b7d32b749054888fc0dcc283aed4f2");
    // This key's eleventh byte is zero: the check value hashes the ten before it (all 20
    // would give 29e89c2af8941b0ad0e203c96592da06d2891aeb).
    EXPECT_EQ(hex(qdbCipherKey("p8")), "0cb9b51e82cebfa79bea006140da6ea63c2543b0");
    EXPECT_EQ(hex(qdbPasswordCheck("p8")), "576700198306dbb1dd179d720b49f9b93b31585c");
}

TEST(QdbKeys, ComparisonFoldsAsciiCaseUnlessCaseSensitive) {
    EXPECT_EQ(qdbCompareKeys("abc", "ABC", false), 0);
    EXPECT_LT(qdbCompareKeys("ab", "ABC", false), 0);
    // With case: alphabetical first, then lower case before upper case; equal only when the
    // same.
    EXPECT_GT(qdbCompareKeys("ABC", "abc", true), 0);
    EXPECT_LT(qdbCompareKeys("apple", "Zeus", true), 0);
    EXPECT_LT(qdbCompareKeys("aB", "Ab", true), 0);
    EXPECT_EQ(qdbCompareKeys("Ab", "Ab", true), 0);
    EXPECT_GT(qdbCompareKeys("Z", "_", false), 0);  // letters fold to lower case
    EXPECT_GT(qdbCompareKeys("\xe9", "z", false), 0);
}

TEST(QdbFiles, QdbIsAddedOnlyToANameWithoutExtension) {
    EXPECT_EQ(qdbWithDefaultExtension("/data/new"), "/data/new.QDB");
    EXPECT_EQ(qdbWithDefaultExtension("/a.b/new"), "/a.b/new.QDB");
    EXPECT_EQ(qdbWithDefaultExtension("/data/.vdb"), "/data/.vdb");
    EXPECT_EQ(qdbWithDefaultExtension("velmora.vdb"), "velmora.vdb");
}

}  // namespace
}  // namespace velmora
