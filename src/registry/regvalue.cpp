// SPDX-License-Identifier: GPL-3.0-or-later
#include "registry/regvalue.h"

namespace velmora::platform {

RegValue RegValue::text(std::string name, std::string_view value, uint32_t type) {
    RegValue v;
    v.name = std::move(name);
    v.type = type;
    v.data = std::string(value);
    v.data.push_back('\0');
    // A multi-string ends with an empty element: "a\0b" becomes a, NUL, b, NUL, NUL, five bytes.
    if (type == kRegMultiSz) v.data.push_back('\0');
    return v;
}

RegValue RegValue::dword(std::string name, uint32_t value) {
    RegValue v;
    v.name = std::move(name);
    v.type = kRegDword;
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) v.data.push_back(char(value >> (8 * i) & 0xFF));
    return v;
}

std::string RegValue::asText() const {
    // With no NUL, find gives npos and substr keeps the whole of data.
    return data.substr(0, data.find('\0'));
}

}  // namespace velmora::platform
