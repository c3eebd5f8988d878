#include "scan/fingerprintindex.h"

#include <algorithm>

namespace velmora {

namespace {

template <typename Slot>
bool digestBefore(const Slot& a, const Slot& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
}

}  // namespace

bool FingerprintIndex::parse(std::string_view text, Slot& slot) {
    if (text.size() != 32) return false;
    uint64_t half[2] = {0, 0};
    for (size_t i = 0; i < 32; ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return false;
        }
        half[i / 16] = half[i / 16] << 4 | digit;
    }
    slot.high = half[0];
    slot.low = half[1];
    return true;
}

void FingerprintIndex::build(const ttrojans& trojans) {
    slots_.clear();
    size_t total = 0;
    for (const ttrojanrec& trojan : trojans.trojan) total += trojan.fingerprints.size();
    slots_.reserve(total);
    for (int i = 0; i < trojans.count(); ++i) {
        const auto& fingerprints = trojans.trojan[i].fingerprints;
        for (size_t j = 0; j < fingerprints.size(); ++j) {
            Slot slot;
            slot.trojan = i;
            slot.first = j == 0;
            if (parse(fingerprints[j], slot)) slots_.push_back(slot);
        }
    }
    // Stable: equal fingerprints keep the walk's order.
    std::stable_sort(slots_.begin(), slots_.end(), digestBefore<Slot>);
    slots_.shrink_to_fit();
}

std::span<const FingerprintIndex::Slot> FingerprintIndex::matches(std::string_view text) const {
    Slot key;
    if (!parse(text, key)) return {};
    const auto range = std::equal_range(slots_.begin(), slots_.end(), key, digestBefore<Slot>);
    return {range.first, range.second};
}

bool FingerprintIndex::isFirstOfSomeTrojan(std::string_view text) const {
    const auto found = matches(text);
    return std::any_of(found.begin(), found.end(), [](const Slot& slot) { return slot.first; });
}

}  // namespace velmora
