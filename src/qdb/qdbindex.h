// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Index entries and the parse of a plain index section from its working file.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace velmora {

struct TIndex {
    int32_t Offset = 0;
    int32_t Length = 0;
    uint32_t Flags = 0;
};

// The index section does not parse: cut short, a negative count, offset or length, a key
// over 255 characters.
class QdbBadIndex : public std::runtime_error {
  public:
    QdbBadIndex() : std::runtime_error("bad index") {}
};
// N is at or above the key lists' limit.
class QdbIndexTooLarge : public std::runtime_error {
  public:
    QdbIndexTooLarge() : std::runtime_error("index too large") {}
};

// Called once for the count N before the entries, then once per entry i = 1..N.
struct QdbIndexVisitor {
    std::function<void(int32_t count)> onCount;
    std::function<void(int32_t i, std::string key, const TIndex& entry)> onEntry;
};

// Reads an index section of `size` bytes from the start of `fd` through a buffer of the
// section's size raised to 1024 and cut to 524,288 bytes.
void qdbParseIndex(int fd, uint64_t size, const QdbIndexVisitor& visitor);

}  // namespace velmora
