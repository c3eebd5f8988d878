// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The item cache: copies of recently read item bytes under their keys (compared with case),
// bounded by a byte limit, the entry used longest ago evicted first.

#include <cstdint>
#include <map>
#include <string>

namespace velmora {

class TCacheList {
  public:
    explicit TCacheList(int32_t limit = 65536) : limit_(limit) {}

    int32_t limit() const { return limit_; }
    // Sets the byte limit and empties the cache.
    void setLimit(int32_t limit);

    // On a hit copies the bytes into `out`, refreshes the entry's stamp and counts a hit and
    // a lookup.
    bool lookup(const std::string& key, std::string& out);
    // Stores a copy unless the bytes are as large as the limit, evicting the oldest entries
    // to make room; counts a lookup when stored.
    void admit(const std::string& key, const std::string& bytes);

    void clear();
    void resetCounters();
    // Hits per lookup in percent, rounded; 0 before any lookup.
    int frequency() const;

    int64_t hits() const { return hits_; }
    int64_t lookups() const { return lookups_; }
    int64_t evictions() const { return evictions_; }
    int64_t totalSize() const { return total_; }
    size_t entries() const { return byKey_.size(); }

  private:
    struct TCache {
        uint64_t stamp = 0;
        std::string bytes;
    };
    void evictOldest();

    int32_t limit_;
    int64_t total_ = 0;
    uint64_t stamp_ = 0;
    int64_t hits_ = 0;
    int64_t lookups_ = 0;
    int64_t evictions_ = 0;
    std::map<std::string, TCache> byKey_;
    std::map<uint64_t, std::string> byStamp_;
};

}  // namespace velmora
