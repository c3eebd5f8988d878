// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The database file container: signatures, the password check value, the section cipher and
// the comparison of keys.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::array<uint8_t, 4> kQdbSignature{'Q', 'D', 'B', 0};
inline constexpr std::array<uint8_t, 4> kQdbPasswordMarker{'Q', 'P', 'W', 0};
inline constexpr std::array<uint8_t, 4> kQdbIndexMarker{'Q', 'I', 'X', 0};

inline constexpr int32_t kQdbMaxEntries = 67'108'864;  // 4^13, the key lists' limit
inline constexpr size_t kQdbMaxBlock = 524'288;
inline constexpr size_t kQdbMinBlock = 1'024;
inline constexpr size_t kQdbMaxKeyLength = 255;
inline constexpr size_t kQdbMaxPasswordLength = 255;
inline constexpr size_t kQdbPieceSize = 32'768;

// Index entry flags.
inline constexpr uint32_t kQdbHidden = 1;
inline constexpr uint32_t kQdbCompressed = 2;

// The 21 bytes of a database without entries.
inline constexpr std::array<uint8_t, 21> kQdbEmptyDatabase{
    'Q', 'D', 'B', 0, 0, 0, 0, 0, 'Q', 'I', 'X', 0, 5, 0, 0, 0, 0, 0, 0, 0, 0};

using QdbKey = std::array<uint8_t, 20>;

// SHA-1 of the password's characters: the cipher key.
QdbKey qdbCipherKey(std::string_view password);
// SHA-1 of the key up to its first zero byte: the value a protected file stores.
QdbKey qdbPasswordCheck(std::string_view password);

// Block length for a section of `length` bytes: the length raised to 1024, cut to 524,288.
size_t qdbCipherBlockSize(size_t length);
// Enciphers or deciphers one block from a fresh generator start.
void qdbCipherBlock(uint8_t* data, size_t length, const QdbKey& key);
// Enciphers or deciphers a whole section, block by block.
void qdbCipherSection(uint8_t* data, size_t length, const QdbKey& key);

// Key order. Case-insensitive keys compare byte by byte with ASCII letters folded to lower
// case: the locale's collation is not portable between hosts, and the order of a file must
// not depend on the machine that reads it. Case-sensitive keys sort the same way and a tie
// is broken by the first letter that differs in case, lower case first ("a" < "A" < "b"),
// as the system's case-sensitive comparison orders letters; equal only when identical.
int qdbCompareKeys(std::string_view a, std::string_view b, bool caseSensitive);

// The file name with ".QDB" added when its last component has no extension (no "." in it;
// ".vdb" has one).
std::string qdbWithDefaultExtension(std::string name);
bool qdbKeysEqualIgnoreCase(std::string_view a, std::string_view b);

int32_t qdbReadInt32(const uint8_t* p);
void qdbWriteInt32(uint8_t* p, int32_t value);

}  // namespace velmora
