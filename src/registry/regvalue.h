// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A registry value and the value types, as every store of the registry hands them out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform {

// Value types, as Windows numbers them.
enum RegType : uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiSz = 7,
};

struct RegValue {
    std::string name;  // empty: the key's default value
    uint32_t type = kRegSz;
    // The bytes a caller sees: for text types the characters in UTF-8 with their
    // terminating NUL(s); for a DWORD 4 bytes little-endian; otherwise as stored. A lone
    // UTF-16 surrogate is kept as its own 3-byte sequence, so that every stored text comes
    // back whole; a byte that starts no UTF-8 sequence is the code point of the same number.
    std::string data;
    // The bytes as the registry holds them (text types in UTF-16LE), for a value read from
    // it. Writing the value gives back these bytes, odd lengths included, as long as `data`
    // still says the same; once `data` is changed, `data` is written.
    std::optional<std::string> stored = std::nullopt;

    // A text value: `value` plus its NUL; for kRegMultiSz `value` holds the strings separated
    // by NULs (an element may be empty) and gets two NULs.
    static RegValue text(std::string name, std::string_view value, uint32_t type = kRegSz);
    static RegValue dword(std::string name, uint32_t value);
    // The text of a text value up to its first NUL.
    std::string asText() const;
};

}  // namespace velmora::platform
