// SPDX-License-Identifier: GPL-3.0-or-later
#include "qdb/qdbcodec.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "qdb/qdbformat.h"

namespace velmora {

namespace {

// The first byte of every chunk: kStoredChunk means the piece follows as is, and the decoder
// treats any other first byte as a coded chunk.
constexpr unsigned char kStoredChunk = 0x80;
constexpr unsigned char kCodedChunk = 0x40;
// A copy has a 12-bit distance and a 4-bit length plus kMinCopy, so 3 to 18 bytes; a run has a
// 12-bit count plus kMinRun, and the encoder caps runs at kMaxEncodedRun.
constexpr size_t kMaxDistance = 4095;
constexpr size_t kMinCopy = 3;
constexpr size_t kMaxCopy = 18;
constexpr size_t kMinRun = 16;
constexpr size_t kMaxEncodedRun = 4095;

unsigned byteAt(std::string_view s, size_t i) {
    return static_cast<unsigned char>(s[i]);
}

// Reads codes from a coded chunk; every access is checked against the chunk's end. The
// output gets room for a whole piece up front and is written through a pointer; the slack
// past a piece lets copies move 16 bytes at a time, and what was not written is trimmed off
// at the end (also when a malformed chunk throws, so what was decoded stays).
class ChunkDecoder {
  public:
    ChunkDecoder(std::string_view chunk, std::string& out)
        : chunk_(chunk), out_(out), start_(out.size()) {}

    void run() {
        // A coded chunk needs its header byte and a first control word; anything shorter adds
        // nothing to out.
        if (chunk_.size() < 3) return;
        // The resize comes before base_ is taken, because a later resize could move the data; Trim
        // below shrinks out back again.
        out_.resize(start_ + kQdbPieceSize + kSlack);
        base_ = out_.data() + start_;
        // Declared after the resize so that every exit from here on, normal or thrown, cuts out to
        // start_ plus the bytes decoded.
        Trim trim{out_, start_, pos_};
        const char* in = chunk_.data();
        const size_t size = chunk_.size();
        // Control bits are used from the top down: a 1 announces a copy or run, a 0 one literal
        // byte.
        unsigned control = byteAt(chunk_, 1) << 8 | byteAt(chunk_, 2);
        int bitsLeft = 16;
        size_t at = 3;
        // The loop ends with the input, so the unused low bits of the last control word, which the
        // encoder leaves zero, are never read.
        while (at < size) {
            if (bitsLeft == 0) {
                need(at, 2);
                control = byteAt(chunk_, at) << 8 | byteAt(chunk_, at + 1);
                at += 2;
                bitsLeft = 16;
                // A control word at the very end of the chunk announces nothing.
                if (at >= size) break;
                // Sixteen literals in a row: one move.
                if (control == 0 && size - at >= 16 && kQdbPieceSize - pos_ >= 16) {
                    std::memcpy(base_ + pos_, in + at, 16);
                    pos_ += 16;
                    at += 16;
                    bitsLeft = 0;
                    continue;
                }
            }
            bool coded = (control & 0x8000) != 0;
            control <<= 1;
            --bitsLeft;
            if (coded) {
                at = copyOrRun(at);
            } else {
                if (pos_ >= kQdbPieceSize) throw QdbMalformedChunk();
                base_[pos_++] = in[at++];
            }
        }
    }

  private:
    // Room for the second 16-byte move of a copy, which writes up to 32 bytes from pos_ although
    // only length of them are kept.
    static constexpr size_t kSlack = 32;

    // Holds pos_ by reference so that its destructor sees the final count.
    struct Trim {
        std::string& out;
        size_t start;
        const size_t& pos;
        ~Trim() { out.resize(start + pos); }
    };

    void need(size_t at, size_t n) const {
        if (chunk_.size() - at < n) throw QdbMalformedChunk();
    }
    void grow(size_t n) const {
        if (pos_ + n > kQdbPieceSize) throw QdbMalformedChunk();
    }
    size_t copyOrRun(size_t at) {
        need(at, 2);
        unsigned b0 = byteAt(chunk_, at), b1 = byteAt(chunk_, at + 1);
        // The 12-bit distance is the first byte and the high nibble of the second; the low nibble
        // is the length less 3. Example: 0x06 0x42 gives distance 100 and length 5.
        size_t distance = b0 * 16 + (b1 >> 4);
        // Distance 0 marks a four-byte run: the count less 16 in the low nibble of the second byte
        // and in the third byte, then the byte to repeat.
        if (distance == 0) {
            need(at, 4);
            size_t count = b1 * 256 + byteAt(chunk_, at + 2) + kMinRun;
            grow(count);
            std::memset(base_ + pos_, chunk_[at + 3], count);
            pos_ += count;
            return at + 4;
        }
        size_t length = (b1 & 15) + kMinCopy;
        // A copy may reach back only within this piece, never into earlier pieces already in out.
        if (distance > pos_) throw QdbMalformedChunk();
        grow(length);
        char* to = base_ + pos_;
        const char* from = to - distance;
        if (distance >= 16) {
            // Never overlapping within a move; the second move may read what the first wrote,
            // as the code means, and may spill into the slack.
            std::memcpy(to, from, 16);
            if (length > 16) std::memcpy(to + 16, from + 16, 16);
        } else {
            // Short distances overlap the bytes being written, so each byte is copied in turn to
            // repeat the pattern: distance 1 with length 5 repeats the last byte five times.
            for (size_t i = 0; i < length; ++i) to[i] = from[i];
        }
        pos_ += length;
        return at + 2;
    }

    std::string_view chunk_;
    std::string& out_;
    size_t start_;
    char* base_ = nullptr;
    size_t pos_ = 0;
};

// Builds a coded chunk, reserving each control word before the codes it announces.
class ChunkEncoder {
  public:
    // 0xFFFF marks an empty slot, since no position in a piece of at most 32,768 bytes reaches it.
    explicit ChunkEncoder(std::string_view piece) : piece_(piece) {
        table_.fill(0xFFFF);
        out_.push_back(static_cast<char>(kCodedChunk));
    }

    std::string encode() {
        size_t at = 0;
        while (at < piece_.size()) {
            // Once the output is longer than the piece plus three, qdbEncodePiece keeps the stored
            // form anyway, so the rest of the work is skipped.
            if (out_.size() > piece_.size() + 3) break;
            size_t run = runLength(at);
            // Runs of 16 or more are taken before any copy is tried; shorter runs are left to
            // copies and literals.
            if (run >= kMinRun) {
                emitRun(run, piece_[at]);
                at += run;
                continue;
            }
            size_t distance = 0;
            size_t length = matchAt(at, distance);
            if (length >= kMinCopy) {
                emitCopy(distance, length);
                at += length;
            } else {
                emitLiteral(piece_[at]);
                ++at;
            }
        }
        flushControl();
        return out_;
    }

  private:
    // The count is at least 1 and at most kMaxEncodedRun, so the count less 16 fits in a run's 12
    // bits.
    size_t runLength(size_t at) const {
        size_t n = 1;
        while (at + n < piece_.size() && n < kMaxEncodedRun && piece_[at + n] == piece_[at]) ++n;
        return n;
    }
    // Checks only the last position stored in one of 4096 slots hashed from the next three bytes,
    // and stores at there whatever the result. A collision just yields a length under 3, which the
    // caller takes as a literal. Positions skipped by runs and copies never enter the table.
    size_t matchAt(size_t at, size_t& distance) {
        if (piece_.size() - at < kMinCopy) return 0;
        unsigned b0 = byteAt(piece_, at), b1 = byteAt(piece_, at + 1), b2 = byteAt(piece_, at + 2);
        uint32_t hash = ((((b0 * 16) ^ b1) * 16) ^ b2) * 40543u;
        size_t slot = (hash >> 4) & 0xFFF;
        size_t earlier = table_[slot];
        table_[slot] = static_cast<uint16_t>(at);
        // The candidate must lie within the 4095 bytes that a copy can reach.
        if (earlier == 0xFFFF || earlier >= at || at - earlier > kMaxDistance) return 0;
        size_t limit = std::min(kMaxCopy, piece_.size() - at);
        size_t n = 0;
        while (n < limit && piece_[earlier + n] == piece_[at + n]) ++n;
        distance = at - earlier;
        return n;
    }
    // When all 16 bits are used, the finished word is written back and two bytes are reserved for
    // the next word, ahead of the codes it announces.
    void announce(bool coded) {
        if (bits_ == 16) {
            flushControl();
            controlAt_ = out_.size();
            out_.append(2, '\0');
            bits_ = 0;
            control_ = 0;
        }
        control_ = static_cast<uint16_t>(control_ | (coded ? 0x8000u >> bits_ : 0u));
        ++bits_;
    }
    void flushControl() {
        // A controlAt_ of 0 means no word has been reserved yet; a real word starts at 1 at the
        // earliest, after the header byte.
        if (controlAt_ == 0) return;
        out_[controlAt_] = static_cast<char>(control_ >> 8);
        out_[controlAt_ + 1] = static_cast<char>(control_ & 0xFF);
    }
    void emitLiteral(char c) {
        announce(false);
        out_.push_back(c);
    }
    void emitCopy(size_t distance, size_t length) {
        announce(true);
        out_.push_back(static_cast<char>(distance >> 4));
        out_.push_back(static_cast<char>((distance & 15) << 4 | (length - kMinCopy)));
    }
    void emitRun(size_t count, char c) {
        announce(true);
        size_t extra = count - kMinRun;
        // A zero first byte, with extra at most 4079, leaves the decoder a distance of 0, the mark
        // of a run. Example: 300 bytes of 'x' give 0x00 0x01 0x1C 'x'.
        out_.push_back(0);
        out_.push_back(static_cast<char>(extra >> 8));
        out_.push_back(static_cast<char>(extra & 0xFF));
        out_.push_back(c);
    }

    std::string_view piece_;
    std::string out_;
    std::array<uint16_t, 4096> table_{};
    size_t controlAt_ = 0;
    uint16_t control_ = 0;
    int bits_ = 16;
};

}  // namespace

void qdbDecodeChunk(std::string_view chunk, std::string& out) {
    if (chunk.empty()) return;
    if (static_cast<unsigned char>(chunk[0]) == kStoredChunk) {
        if (chunk.size() - 1 > kQdbPieceSize) throw QdbMalformedChunk();
        out.append(chunk.substr(1));
        return;
    }
    ChunkDecoder(chunk, out).run();
}

void qdbDecodeChunks(std::string_view stored, std::string& out) {
    size_t at = 0;
    while (at < stored.size()) {
        if (stored.size() - at < 2) throw QdbMalformedChunk();
        // Each chunk has a 2-byte little-endian length prefix; a prefix of 0 is an empty chunk and
        // adds nothing.
        size_t n = byteAt(stored, at) | byteAt(stored, at + 1) << 8;
        at += 2;
        if (stored.size() - at < n) throw QdbMalformedChunk();
        qdbDecodeChunk(stored.substr(at, n), out);
        at += n;
    }
}

std::string qdbEncodePiece(std::string_view piece) {
    std::string coded = ChunkEncoder(piece).encode();
    // Ties go to the coded form. An empty piece codes to the lone header byte, which is longer
    // than the piece, so it is stored as a header alone.
    if (coded.size() <= piece.size()) return coded;
    std::string stored(1, static_cast<char>(kStoredChunk));
    stored.append(piece);
    return stored;
}

std::string qdbEncode(std::string_view bytes) {
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += kQdbPieceSize) {
        std::string chunk = qdbEncodePiece(bytes.substr(at, kQdbPieceSize));
        // A chunk is at most 32,769 bytes long, so its size fits the 16-bit prefix.
        out.push_back(static_cast<char>(chunk.size() & 0xFF));
        out.push_back(static_cast<char>(chunk.size() >> 8));
        out.append(chunk);
    }
    return out;
}

}  // namespace velmora
