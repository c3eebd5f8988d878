// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A trojan's fingerprint slots. A fingerprint as computed is 32 lower-case hexadecimal digits,
// kept here as its 16 bytes: a full table is 251,001 slots, and a string per slot cost a heap
// block each. Any other text a database holds can never equal a computed fingerprint but is
// kept as it was, to be shown and written back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

struct Md5Digest {
    std::array<uint8_t, 16> bytes{};
    friend bool operator==(const Md5Digest&, const Md5Digest&) = default;
};

// The digest written as exactly 32 lower-case hexadecimal digits; nullopt for any other text.
std::optional<Md5Digest> parseFingerprint(std::string_view text);
// The 32 lower-case hexadecimal digits of a digest.
std::string fingerprintText(const Md5Digest& digest);

class FingerprintList {
  public:
    FingerprintList() = default;
    // From texts, as tables built by hand give them.
    FingerprintList(const std::vector<std::string>& texts);  // NOLINT: converts on purpose

    size_t size() const { return digests_.size(); }
    bool empty() const { return digests_.empty(); }
    void reserve(size_t n) { digests_.reserve(n); }
    void push_back(std::string_view text);

    // Whether slot `i` holds a fingerprint (else it holds other text).
    bool isDigest(size_t i) const { return texts_.empty() || findText(i) == nullptr; }
    // The digest of slot `i`; all zero for a slot of other text.
    const Md5Digest& digest(size_t i) const { return digests_[i]; }
    // Slot `i` as the database gave it.
    std::string text(size_t i) const;
    // Whether `text` equals a slot before the first empty one.
    bool holdsBeforeEmpty(std::string_view text) const;

    // Calls `f(i, digest)` for every slot that holds a fingerprint, in order.
    template <typename F>
    void forEachDigest(F f) const {
        auto odd = texts_.begin();
        for (size_t i = 0; i < digests_.size(); ++i) {
            if (odd != texts_.end() && odd->first == i) {
                ++odd;
                continue;
            }
            f(i, digests_[i]);
        }
    }

  private:
    const std::string* findText(size_t i) const;

    std::vector<Md5Digest> digests_;
    // The slots of other text, by ascending slot.
    std::vector<std::pair<size_t, std::string>> texts_;
};

}  // namespace velmora
