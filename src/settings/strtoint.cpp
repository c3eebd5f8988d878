// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/strtoint.h"

#include <cctype>

namespace velmora {

// Decimal with leading blanks and a sign, or "$"/"0x" hexadecimal; nullopt for anything
// else, so that the caller's default stands.
std::optional<int32_t> strToInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (base == 16 && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > (base == 16 ? 0xFFFFFFFFLL : 0x80000000LL)) return std::nullopt;
    }
    if (base == 10 && !negative && value > 0x7FFFFFFF) return std::nullopt;
    // Hexadecimal texts may name the full 32-bit pattern, as the run-time's reader allows.
    return static_cast<int32_t>(static_cast<uint32_t>(negative ? -value : value));
}

}  // namespace velmora
