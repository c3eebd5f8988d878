// SPDX-License-Identifier: GPL-3.0-or-later
#include "qdb/qdbformat.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

// Copies the first 20 bytes of the digest, which is exactly the length of a SHA-1 digest.
QdbKey sha1(const void* data, size_t length) {
    QdbKey out{};
    unsigned int outLength = 0;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    EVP_Digest(data, length, digest.data(), &outLength, EVP_sha1(), nullptr);
    std::copy_n(digest.begin(), out.size(), out.begin());
    return out;
}

uint32_t nextState(uint32_t s) {
    return s * 1664525u + 1013904223u;
}

unsigned char foldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

}  // namespace

QdbKey qdbCipherKey(std::string_view password) {
    return sha1(password.data(), password.size());
}

QdbKey qdbPasswordCheck(std::string_view password) {
    QdbKey key = qdbCipherKey(password);
    auto end = std::find(key.begin(), key.end(), 0);
    // Hashing stops at the key's first zero byte, so a key whose first byte is zero is hashed with
    // a length of 0.
    return sha1(key.data(), static_cast<size_t>(end - key.begin()));
}

size_t qdbCipherBlockSize(size_t length) {
    return std::clamp(length, kQdbMinBlock, kQdbMaxBlock);
}

void qdbCipherBlock(uint8_t* data, size_t length, const QdbKey& key) {
    // The generator starts from the XOR of the key's five little-endian 32-bit words, the same
    // start for every block.
    uint32_t s = 0;
    for (size_t i = 0; i < 5; ++i) s ^= static_cast<uint32_t>(qdbReadInt32(key.data() + 4 * i));
    size_t words = length / 4;
    for (size_t i = 0; i < words; ++i) {
        s = nextState(s);
        uint8_t* p = data + 4 * i;
        // Each state is XORed into a whole little-endian word, and the bytes past the last whole
        // word take the low byte of further states. Because this is XOR, the same call enciphers
        // and deciphers.
        qdbWriteInt32(p, static_cast<int32_t>(static_cast<uint32_t>(qdbReadInt32(p)) ^ s));
    }
    for (size_t i = words * 4; i < length; ++i) {
        s = nextState(s);
        data[i] ^= static_cast<uint8_t>(s & 0xFF);
    }
}

void qdbCipherSection(uint8_t* data, size_t length, const QdbKey& key) {
    size_t block = qdbCipherBlockSize(length);
    // Each block restarts the generator, so reading and writing must cut at the same size. A
    // section up to 524,288 bytes is one block, and 1,200,000 bytes split into 524,288 + 524,288 +
    // 151,424.
    for (size_t at = 0; at < length; at += block) {
        qdbCipherBlock(data + at, std::min(block, length - at), key);
    }
}

int qdbCompareKeys(std::string_view a, std::string_view b, bool caseSensitive) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = foldCase(static_cast<unsigned char>(a[i]));
        const auto y = foldCase(static_cast<unsigned char>(b[i]));
        // Folded bytes compare as unsigned values, so bytes above 127 sort after all of ASCII.
        if (x != y) return x < y ? -1 : 1;
    }
    // When the folded prefixes are equal, the shorter key sorts first.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    if (caseSensitive) {
        // The same letters: the first one that differs in case decides.
        for (size_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) return a[i] >= 'a' && a[i] <= 'z' ? -1 : 1;
        }
    }
    return 0;
}

std::string qdbWithDefaultExtension(std::string name) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.rfind('.');
    // A dot counts only in the last component: "dir.d/data" becomes "dir.d/data.QDB", while
    // "a.vdb" stays as it is.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) name += ".QDB";
    return name;
}

bool qdbKeysEqualIgnoreCase(std::string_view a, std::string_view b) {
    return qdbCompareKeys(a, b, false) == 0;
}

int32_t qdbReadInt32(const uint8_t* p) {
    uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int32_t>(v);
}

void qdbWriteInt32(uint8_t* p, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace velmora
