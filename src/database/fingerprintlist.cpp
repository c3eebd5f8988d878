// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/fingerprintlist.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velmora {

namespace {

// Lane k of the word is the byte text[k], and the nibble loop below relies on this.
static_assert(std::endian::native == std::endian::little, "lanes are read as little-endian");

// Eight hexadecimal digits at once: each byte's value and whether it is a digit, computed
// for all eight lanes in one 64-bit word. Only '0'-'9' and 'a'-'f' pass.
bool parseEight(const char* text, uint32_t& value) {
    uint64_t x;
    std::memcpy(&x, text, 8);
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    // Lanes at or above 0x80 are never digits; below that, the adds cannot carry across.
    const uint64_t ascii = ~x & kHigh;
    const uint64_t low = x & ~kHigh;
    // A lane's high bit is set just when it is at least '0': '7' (0x37) plus 0x50 gives 0x87,
    // while '/' (0x2F) gives 0x7F.
    const uint64_t geDigit0 = (low + (0x80 - '0') * kOnes) & kHigh;
    const uint64_t gtDigit9 = (low + (0x80 - '9' - 1) * kOnes) & kHigh;
    const uint64_t geLetterA = (low + (0x80 - 'a') * kOnes) & kHigh;
    const uint64_t gtLetterF = (low + (0x80 - 'f' - 1) * kOnes) & kHigh;
    const uint64_t isDigit = geDigit0 & ~gtDigit9;
    const uint64_t isLetter = geLetterA & ~gtLetterF;
    // All eight lanes must be below 0x80 and in one of the two ranges; an upper-case 'A' falls in
    // neither.
    if ((ascii & (isDigit | isLetter)) != kHigh) return false;
    // '0'-'9' carry their value in the low nibble; 'a'-'f' need 9 more.
    const uint64_t nibbles = (x & 0x0F0F0F0F0F0F0F0Full) + (isLetter >> 7) * 9;
    uint32_t out = 0;
    // The first character ends up in the top nibble: "12345678" gives 0x12345678.
    for (int k = 0; k < 8; ++k) out = out << 4 | static_cast<uint32_t>(nibbles >> (8 * k) & 0xF);
    value = out;
    return true;
}

}  // namespace

std::optional<Md5Digest> parseFingerprint(std::string_view text) {
    // Any other length fails, the empty text too.
    if (text.size() != 32) return std::nullopt;
    Md5Digest digest;
    for (size_t part = 0; part < 4; ++part) {
        uint32_t value;
        if (!parseEight(text.data() + 8 * part, value)) return std::nullopt;
        for (size_t k = 0; k < 4; ++k) {
            // Each value's bytes go out most significant first, so the bytes follow the order of
            // the digits.
            digest.bytes[4 * part + k] = static_cast<uint8_t>(value >> (24 - 8 * k));
        }
    }
    return digest;
}

std::string fingerprintText(const Md5Digest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(32, '0');
    for (size_t i = 0; i < 16; ++i) {
        text[2 * i] = kHex[digest.bytes[i] >> 4];
        text[2 * i + 1] = kHex[digest.bytes[i] & 15];
    }
    return text;
}

FingerprintList::FingerprintList(const std::vector<std::string>& texts) {
    digests_.reserve(texts.size());
    for (const std::string& text : texts) push_back(text);
}

void FingerprintList::push_back(std::string_view text) {
    if (const auto digest = parseFingerprint(text)) {
        digests_.push_back(*digest);
        return;
    }
    // The slot still takes a digest entry. Slots are only appended, so texts_ stays in ascending
    // order, as findText's search needs.
    texts_.emplace_back(digests_.size(), std::string(text));
    digests_.emplace_back();
}

const std::string* FingerprintList::findText(size_t i) const {
    const auto it = std::lower_bound(texts_.begin(), texts_.end(), i,
                                     [](const auto& entry, size_t slot) { return entry.first < slot; });
    // lower_bound finds the first entry at or after slot i; it counts only when its slot is
    // exactly i.
    return it != texts_.end() && it->first == i ? &it->second : nullptr;
}

std::string FingerprintList::text(size_t i) const {
    if (const std::string* odd = findText(i)) return *odd;
    // The digits are rebuilt in lower case, the only case parseFingerprint accepts, so they equal
    // the text that was given.
    return fingerprintText(digests_[i]);
}

bool FingerprintList::holdsBeforeEmpty(std::string_view text) const {
    const auto digest = parseFingerprint(text);
    // odd walks the text slots alongside i. A text slot is compared as text only and a fingerprint
    // slot by digest, and the first empty text slot ends the search with false.
    auto odd = texts_.begin();
    for (size_t i = 0; i < digests_.size(); ++i) {
        if (odd != texts_.end() && odd->first == i) {
            if (odd->second.empty()) return false;
            if (odd->second == text) return true;
            ++odd;
        } else if (digest && digests_[i] == *digest) {
            return true;
        }
    }
    return false;
}

}  // namespace velmora
