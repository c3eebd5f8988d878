// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The compressed form of item bytes: a sequence of chunks, each a stored piece or an LZ77
// code stream of copies, runs and literals.

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

// A chunk sequence that does not decode by the rules: cut short, a piece over 32,768 bytes,
// a copy reaching before the piece's start.
class QdbMalformedChunk : public std::runtime_error {
  public:
    QdbMalformedChunk() : std::runtime_error("malformed chunk") {}
};

// Decodes one chunk (without its length prefix), appending its piece to `out`.
void qdbDecodeChunk(std::string_view chunk, std::string& out);
// Decodes a whole chunk sequence, appending the pieces to `out`.
void qdbDecodeChunks(std::string_view stored, std::string& out);

// Encodes one piece (at most 32,768 bytes) as one chunk without its length prefix: coded when
// that is not longer than the piece, else stored.
std::string qdbEncodePiece(std::string_view piece);
// Cuts `bytes` into pieces of 32,768 and encodes each as a chunk with its length prefix.
std::string qdbEncode(std::string_view bytes);

}  // namespace velmora
