// SPDX-License-Identifier: GPL-3.0-or-later
#include "qdb/qdbformat.h"

#include <gtest/gtest.h>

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

TEST(QdbCipher, CheckValueHashesTheKeyUpToItsFirstZeroByte) {
    // The key of "morvatesk" holds no zero byte: the check value is SHA-1 of all 20 bytes.
    QdbKey key = qdbCipherKey("morvatesk");
    std::string keyText(key.begin(), key.end());
    if (keyText.find('\0') == std::string::npos) {
        EXPECT_EQ(qdbPasswordCheck("morvatesk"), qdbCipherKey(keyText));
    }
    // Find a password whose key has a zero byte and check the cut.
    for (int i = 0; i < 1000; ++i) {
        std::string password = "p" + std::to_string(i);
        QdbKey k = qdbCipherKey(password);
        std::string text(k.begin(), k.end());
        size_t zero = text.find('\0');
        if (zero == std::string::npos) continue;
        EXPECT_EQ(qdbPasswordCheck(password), qdbCipherKey(text.substr(0, zero)));
        return;
    }
    FAIL() << "no key with a zero byte among the candidates";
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
