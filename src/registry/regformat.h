// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pieces of Wine's registry text format: escaped strings, value lines and key paths.
// Text is held as UTF-16 code units, as Wine stores it; the callers of the registry see UTF-8
// (with lone surrogates as 3-byte sequences, so that any stored text comes back whole).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform::regformat {

// UTF-8 to code units and back. A byte that starts no UTF-8 sequence is the code point of the
// same number.
std::u16string toUnits(std::string_view ansi);
std::string toAnsi(std::u16string_view units);

// Names compare ignoring ASCII case; folding goes to lower case, which also gives the order in
// which Wine sorts keys ('_' before letters).
std::u16string fold(std::u16string_view s);
bool equalFold(std::u16string_view a, std::u16string_view b);

// Decodes the escaped text starting at text[pos] up to the first unescaped `delim`, leaving pos
// just past it. False when the text ends first.
bool unescape(std::string_view text, size_t& pos, char delim, std::u16string& out);
// Escapes `s` so that unescape with the same delimiter gives it back.
void escape(std::u16string_view s, char delim, std::string& out);

// A value as Wine keeps it: text types in UTF-16LE with their terminating NUL unit.
struct WireValue {
    std::u16string name;
    uint32_t type = 0;
    std::string bytes;
};

// UTF-16 code units and their little-endian bytes (an odd last byte is dropped).
std::string unitsToBytes(std::u16string_view units);
std::u16string bytesToUnits(std::string_view bytes);

// Value data as a caller sees it and as Wine stores it (text types in UTF-16LE).
std::string wireToAnsi(uint32_t type, std::string_view bytes);
std::string ansiToWire(uint32_t type, std::string_view data);
// The stored bytes of a value: its `stored` bytes while its data still says the same.
std::string storedBytes(uint32_t type, std::string_view data,
                        const std::optional<std::string>& stored);

// The value name at the start of a value line ("name" or @); pos is left after the '='.
std::optional<std::u16string> parseValueName(std::string_view line, size_t& pos);
// A whole value entry, continuation lines included. nullopt for a type it cannot read.
std::optional<WireValue> parseValue(std::string_view raw);
// The value's line(s) as Wine writes them, ending with a newline.
std::string formatValue(const WireValue& value);

// Key paths as one string of components joined by single backslashes, empty ones dropped.
std::u16string keyPath(std::string_view ansiPath);
// "[Software\\Classes] ..." header: the key's path; nullopt when malformed.
std::optional<std::u16string> parseKeyHeader(std::string_view line);
// The header and #time line of a key created at `now` (seconds since 1970).
std::string formatKeyHeader(std::u16string_view path, int64_t now);

}  // namespace velmora::platform::regformat
