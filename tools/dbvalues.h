// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text forms of the database source: escapes, hexadecimal bytes, type names and the typed
// values of fields.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::dbtool {

enum class EscapeFor { Key, Name, Value };

// Writes "\xHH" for control bytes, for leading and trailing blanks and for the characters that
// would mean something else where the text stands, and "\\" for a backslash that is followed
// by a backslash or an "x"; any other backslash stands for itself.
std::string escapeText(std::string_view text, EscapeFor where);
// Undoes escapeText: "\\" is a backslash, "\xHH" a byte, any other backslash itself.
std::optional<std::string> unescapeText(std::string_view text);

std::string toHex(std::string_view bytes);
// Pairs of hexadecimal digits, blanks allowed between them.
std::optional<std::string> fromHex(std::string_view text);

std::string typeName(uint8_t code);
std::optional<uint8_t> typeFromName(std::string_view name);

// The value bytes for a field of type `code` written as `text`; nullopt when the text is no
// value of that type.
std::optional<std::string> valueFromText(uint8_t code, std::string_view text);
// The text whose valueFromText gives exactly `bytes`, or nullopt when there is none.
std::optional<std::string> valueToText(uint8_t code, const std::string& bytes);

// The value's type family: the low seven bits decide, as they do when values are shown.
bool isStringType(uint8_t code);

}  // namespace velmora::dbtool
