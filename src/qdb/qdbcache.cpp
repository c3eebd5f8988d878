// SPDX-License-Identifier: GPL-3.0-or-later
#include "qdb/qdbcache.h"

#include <cmath>

namespace velmora {

void TCacheList::setLimit(int32_t limit) {
    // Changing the limit drops every entry, but the hit, lookup and eviction counters are kept.
    limit_ = limit;
    clear();
}

bool TCacheList::lookup(const std::string& key, std::string& out) {
    auto it = byKey_.find(key);
    if (it == byKey_.end()) return false;
    out = it->second.bytes;
    // byStamp_ orders keys by stamp, so the new, largest stamp moves this entry to the back of the
    // eviction order. A miss counts nothing.
    byStamp_.erase(it->second.stamp);
    it->second.stamp = ++stamp_;
    byStamp_.emplace(it->second.stamp, key);
    ++hits_;
    ++lookups_;
    return true;
}

void TCacheList::admit(const std::string& key, const std::string& bytes) {
    auto size = static_cast<int64_t>(bytes.size());
    // Bytes at or above the limit are never stored, e.g. 65536 bytes under a limit of 65536. This
    // guarantees the eviction loop below can always make room.
    if (size >= limit_) return;
    // When a key is stored again, its old size and stamp are removed first, so total_ counts it
    // only once.
    if (auto old = byKey_.find(key); old != byKey_.end()) {
        total_ -= static_cast<int64_t>(old->second.bytes.size());
        byStamp_.erase(old->second.stamp);
        byKey_.erase(old);
    }
    while (!byKey_.empty() && total_ + size > limit_) evictOldest();
    try {
        TCache entry{++stamp_, bytes};
        byStamp_.emplace(entry.stamp, key);
        byKey_.emplace(key, std::move(entry));
    } catch (const std::bad_alloc&) {
        // If inserting into byKey_ failed, the stamp already put in byStamp_ is taken back, so
        // both maps keep the same keys.
        byStamp_.erase(stamp_);
        return;  // not cached, nothing lost
    }
    total_ += size;
    ++lookups_;
}

void TCacheList::evictOldest() {
    auto oldest = byStamp_.begin();
    auto it = byKey_.find(oldest->second);
    total_ -= static_cast<int64_t>(it->second.bytes.size());
    byKey_.erase(it);
    byStamp_.erase(oldest);
    ++evictions_;
}

void TCacheList::clear() {
    byKey_.clear();
    byStamp_.clear();
    total_ = 0;
}

void TCacheList::resetCounters() {
    hits_ = 0;
    lookups_ = 0;
    evictions_ = 0;
}

int TCacheList::frequency() const {
    // Lookups are counted by hits and admissions only. For example, 3 hits and 1 admission make 4
    // lookups, which gives 75.
    if (lookups_ == 0) return 0;
    return static_cast<int>(std::lround(static_cast<double>(hits_) * 100.0 / lookups_));
}

}  // namespace velmora
