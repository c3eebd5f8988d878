// SPDX-License-Identifier: GPL-3.0-or-later
#include "qdb/qdbcodec.h"

#include <gtest/gtest.h>

#include <random>

namespace velmora {
namespace {

std::string chunk(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

// Builds a coded chunk from codes, with a control word before every 16 of them.
struct CodeStream {
    std::string bytes = "\x40";
    size_t control = 0;
    int used = 16;
    void add(bool coded, const std::string& body) {
        if (used == 16) {
            control = bytes.size();
            bytes.append(2, '\0');
            used = 0;
        }
        if (coded) bytes[control + used / 8] |= static_cast<char>(0x80 >> (used % 8));
        ++used;
        bytes += body;
    }
};

std::string decode(const std::string& c) {
    std::string out;
    qdbDecodeChunk(c, out);
    return out;
}

TEST(QdbCodec, DecodesTheStatedEdgeCases) {
    // Control word 0x0000, two literals, then a chunk that ends right after the next word.
    std::string literals = chunk({0x40, 0x00, 0x00});
    for (int i = 0; i < 16; ++i) literals.push_back(static_cast<char>('a' + i));
    literals += chunk({0x00, 0x00});
    EXPECT_EQ(decode(literals), "abcdefghijklmnop");

    // 4095 literals then a copy of distance 4095, length 18.
    CodeStream far;
    std::string expected;
    for (int i = 0; i < 4095; ++i) {
        expected.push_back(static_cast<char>(i * 7 % 251));
        far.add(false, expected.substr(i));
    }
    far.add(true, chunk({0xFF, 0xFF}));
    EXPECT_EQ(decode(far.bytes), expected + expected.substr(0, 18));

    // Runs of 16 and of 4111 bytes.
    EXPECT_EQ(decode(chunk({0x40, 0x80, 0x00, 0x00, 0x00, 0x00, 'z'})), std::string(16, 'z'));
    EXPECT_EQ(decode(chunk({0x40, 0x80, 0x00, 0x00, 0x0F, 0xFF, 'z'})), std::string(4111, 'z'));

    // Overlapping copy repeats bytes: "ab" then distance 2 length 6.
    EXPECT_EQ(decode(chunk({0x40, 0x20, 0x00, 'a', 'b', 0x00, 0x23})), "abababab");

    // A stored chunk of 32,769 bytes holds a full piece; stored chunks of 0 and 1 bytes none.
    std::string stored = chunk({0x80}) + std::string(32768, 'q');
    EXPECT_EQ(decode(stored), std::string(32768, 'q'));
    EXPECT_EQ(decode(chunk({0x80})), "");
    EXPECT_EQ(decode(""), "");
}

TEST(QdbCodec, RefusesMalformedChunks) {
    const std::vector<std::string> bad = {
        chunk({0x80}) + std::string(32769, 'q'),      // stored piece too long
        chunk({0x40, 0x80, 0x00, 0x00, 0x13}),        // copy before the output's start
        chunk({0x40, 0x40, 0x00, 'a', 0x00}),         // copy cut short
        chunk({0x40, 0x80, 0x00, 0x00, 0x00, 0x00}),  // run cut short
        chunk({0x40, 0x00, 0x00}) + std::string(16, 'a') + chunk({0x00}),  // control word cut
        // Nine runs of 4111 bytes exceed a piece.
        chunk({0x40, 0xFF, 0x80, 0,    0x0F, 0xFF, 'a',  0,    0x0F, 0xFF, 'a',  0,    0x0F,
               0xFF, 'a',  0,    0x0F, 0xFF, 'a',  0,    0x0F, 0xFF, 'a',  0,    0x0F, 0xFF,
               'a',  0,    0x0F, 0xFF, 'a',  0,    0x0F, 0xFF, 'a',  0,    0x0F, 0xFF, 'a'}),
    };
    for (const auto& c : bad) EXPECT_THROW(decode(c), QdbMalformedChunk) << c.size();
    EXPECT_THROW(
        {
            std::string out;
            qdbDecodeChunks(std::string("\x05\x00\x80\x61", 4), out);  // length past the end
        },
        QdbMalformedChunk);
}

TEST(QdbCodec, EncodedBytesDecodeToThemselves) {
    std::mt19937 random(7);
    std::string noise(70000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string text;
    while (text.size() < 100000) text += "fingerprints\r\ncleaners 1,%windir%x.exe\r\n";
    const std::vector<std::string> inputs = {
        "",
        "a",
        std::string(16, 'r'),
        std::string(5000, 'r') + "tail",
        std::string(32768, '\0'),
        std::string(32769, 'x'),
        noise,
        text,
        text.substr(0, 1000) + noise.substr(0, 40000) + std::string(9000, ' '),
    };
    for (const auto& input : inputs) {
        std::string encoded = qdbEncode(input);
        std::string decoded;
        qdbDecodeChunks(encoded, decoded);
        EXPECT_EQ(decoded, input) << input.size();
    }
    EXPECT_LT(qdbEncode(text).size(), text.size() / 3);
    EXPECT_EQ(static_cast<unsigned char>(qdbEncodePiece(noise.substr(0, 1000))[0]), 0x80);
}

}  // namespace
}  // namespace velmora
