// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/fingerprintindex.h"

#include <algorithm>
#include <bit>

namespace velmora {

void FingerprintIndex::clear() {
    table_ = nullptr;
    bits_ = 0;
    starts_.clear();
    starts_.shrink_to_fit();
    refs_.clear();
    refs_.shrink_to_fit();
}

void FingerprintIndex::build(const ttrojans& trojans) {
    clear();
    // A reference holds 16-bit indexes: the table's capacities are far below them.
    const size_t count = std::min<size_t>(trojans.trojan.size(), 0x10000);
    auto walk = [&](auto visit) {
        for (size_t i = 0; i < count; ++i) {
            trojans.trojan[i].fingerprints.forEachDigest([&](size_t j, const Md5Digest& digest) {
                if (j <= 0xFFFF) visit(Ref{static_cast<uint16_t>(i), static_cast<uint16_t>(j)}, digest);
            });
        }
    };
    size_t total = 0;
    walk([&](Ref, const Md5Digest&) { ++total; });
    // Two to four references per bucket: the bucket starts cost a quarter of the references.
    bits_ = std::clamp<unsigned>(static_cast<unsigned>(std::bit_width(total / 4)), 1, 24);
    starts_.assign((size_t{1} << bits_) + 1, 0);
    walk([&](Ref, const Md5Digest& digest) { ++starts_[bucketOf(digest) + 1]; });
    for (size_t b = 1; b < starts_.size(); ++b) starts_[b] += starts_[b - 1];
    // Filled in the walk's order, so equal digests keep it. Each bucket's start serves as its
    // cursor and ends as the next bucket's start; shifting by one restores the starts.
    refs_.resize(total);
    walk([&](Ref ref, const Md5Digest& digest) { refs_[starts_[bucketOf(digest)]++] = ref; });
    for (size_t b = starts_.size() - 1; b > 0; --b) starts_[b] = starts_[b - 1];
    starts_[0] = 0;
    table_ = &trojans;
}

bool FingerprintIndex::holds(Ref ref, const Md5Digest& digest) const {
    if (ref.trojan >= table_->trojan.size()) return false;
    const FingerprintList& list = table_->trojan[ref.trojan].fingerprints;
    return ref.slot < list.size() && list.digest(ref.slot) == digest && list.isDigest(ref.slot);
}

bool FingerprintIndex::isFirstOfSomeTrojan(std::string_view text) const {
    const auto digest = parseFingerprint(text);
    return digest && isFirstOfSomeTrojan(*digest);
}

bool FingerprintIndex::isFirstOfSomeTrojan(const Md5Digest& digest) const {
    if (table_ == nullptr) return false;
    const uint32_t bucket = bucketOf(digest);
    for (uint32_t k = starts_[bucket]; k < starts_[bucket + 1]; ++k) {
        if (refs_[k].slot == 0 && holds(refs_[k], digest)) return true;
    }
    return false;
}

}  // namespace velmora
