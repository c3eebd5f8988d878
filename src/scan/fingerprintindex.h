// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The trojan table's fingerprints, indexed for the lookup of every scanned file. The digests
// stay in the table; the index holds a 4-byte reference (trojan, slot) per fingerprint,
// grouped into buckets by the digest's leading bits: a full table (251,001 slots) costs about
// 1.3 MB and three quick passes to build, with no sort.

#include <cstdint>
#include <string_view>
#include <vector>

#include "database/trojantable.h"

namespace velmora {

class FingerprintIndex {
  public:
    void build(const ttrojans& trojans);
    void clear();

    // Calls `report` with the trojan index of every slot whose fingerprint equals `text`, in
    // the order of a walk over all trojans and their slots.
    template <typename Report>
    void forEachMatch(std::string_view text, Report report) const {
        if (const auto digest = parseFingerprint(text)) forEachMatch(*digest, report);
    }
    template <typename Report>
    void forEachMatch(const Md5Digest& digest, Report report) const {
        if (table_ == nullptr) return;
        const uint32_t bucket = bucketOf(digest);
        for (uint32_t k = starts_[bucket]; k < starts_[bucket + 1]; ++k) {
            if (holds(refs_[k], digest)) report(static_cast<int>(refs_[k].trojan));
        }
    }
    // Whether `text` is the first fingerprint of some trojan.
    bool isFirstOfSomeTrojan(std::string_view text) const;
    bool isFirstOfSomeTrojan(const Md5Digest& digest) const;

  private:
    struct Ref {
        uint16_t trojan = 0;
        uint16_t slot = 0;
    };
    uint32_t bucketOf(const Md5Digest& digest) const {
        const uint32_t top = uint32_t{digest.bytes[0]} << 24 | uint32_t{digest.bytes[1]} << 16 |
                             uint32_t{digest.bytes[2]} << 8 | digest.bytes[3];
        return static_cast<uint32_t>(uint64_t{top} >> (32 - bits_));
    }
    // Whether the slot still holds `digest`; the table may have changed since the build.
    bool holds(Ref ref, const Md5Digest& digest) const;

    const ttrojans* table_ = nullptr;
    unsigned bits_ = 0;
    std::vector<uint32_t> starts_;  // bucket b's references are [starts_[b], starts_[b + 1])
    std::vector<Ref> refs_;
};

}  // namespace velmora
