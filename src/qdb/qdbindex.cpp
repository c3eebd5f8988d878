// SPDX-License-Identifier: GPL-3.0-or-later
#include "qdb/qdbindex.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "qdb/qdbformat.h"

namespace velmora {

namespace {

// A forward-only reader over the first `size` bytes of a file.
class BufferedReader {
  public:
    BufferedReader(int fd, uint64_t size)
        : fd_(fd),
          left_(size),
          buffer_(qdbCipherBlockSize(static_cast<size_t>(std::min<uint64_t>(size, kQdbMaxBlock)))) {
    }

    uint8_t byte() {
        if (at_ == end_) refill();
        return buffer_[at_++];
    }
    int32_t int32() {
        uint8_t b[4];
        for (auto& c : b) c = byte();
        return qdbReadInt32(b);
    }

  private:
    void refill() {
        // left_ counts the section bytes not yet read; reading past them, an end of file or a read
        // error all mean the section is cut short.
        if (left_ == 0) throw QdbBadIndex();
        size_t want = static_cast<size_t>(std::min<uint64_t>(left_, buffer_.size()));
        ssize_t n;
        do {
            n = ::read(fd_, buffer_.data(), want);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) throw QdbBadIndex();
        at_ = 0;
        end_ = static_cast<size_t>(n);
        left_ -= static_cast<uint64_t>(n);
    }

    int fd_;
    uint64_t left_;
    std::vector<uint8_t> buffer_;
    size_t at_ = 0;
    size_t end_ = 0;
};

}  // namespace

void qdbParseIndex(int fd, uint64_t size, const QdbIndexVisitor& visitor) {
    if (::lseek(fd, 0, SEEK_SET) != 0) throw QdbBadIndex();
    BufferedReader in(fd, size);
    int32_t count = in.int32();
    if (count < 0) throw QdbBadIndex();
    // A count at or above the limit gets its own exception, apart from a malformed section.
    if (count >= kQdbMaxEntries) throw QdbIndexTooLarge();
    visitor.onCount(count);
    for (int32_t i = 1; i <= count; ++i) {
        std::string key;
        // Keys end at a zero byte, and a 256th non-zero byte throws.
        for (uint8_t c = in.byte(); c != 0; c = in.byte()) {
            if (key.size() == kQdbMaxKeyLength) throw QdbBadIndex();
            key.push_back(static_cast<char>(c));
        }
        TIndex entry;
        // Each entry ends in three little-endian 32-bit values: offset, length and flags.
        entry.Offset = in.int32();
        entry.Length = in.int32();
        entry.Flags = static_cast<uint32_t>(in.int32());
        if (entry.Offset < 0 || entry.Length < 0) throw QdbBadIndex();
        visitor.onEntry(i, std::move(key), entry);
    }
}

}  // namespace velmora
