#pragma once
// The trojan table's fingerprints, indexed for the lookup of every scanned file. A flat sorted
// array of 16-byte digests: a full table (251,001 slots) costs 6 MB and one sort to build,
// where a hash map of texts costs several times that and a heap block per slot.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "database/trojantable.h"

namespace velmora {

class FingerprintIndex {
  public:
    void build(const ttrojans& trojans);
    void clear() { slots_.clear(); }

    // Calls `report` with the trojan index of every slot whose fingerprint equals `text`, in
    // the order of a walk over all trojans and their slots.
    template <typename Report>
    void forEachMatch(std::string_view text, Report report) const {
        for (const Slot& slot : matches(text)) report(slot.trojan);
    }
    // Whether `text` is the first fingerprint of some trojan.
    bool isFirstOfSomeTrojan(std::string_view text) const;

  private:
    struct Slot {
        uint64_t high = 0;
        uint64_t low = 0;
        int32_t trojan = 0;
        bool first = false;
    };
    // A fingerprint as computed is 32 lower-case hexadecimal digits; any other text in the
    // table can never equal one and is left out of the index.
    static bool parse(std::string_view text, Slot& slot);
    std::span<const Slot> matches(std::string_view text) const;

    std::vector<Slot> slots_;
};

}  // namespace velmora
