// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/logtext.h"

namespace velmora {

namespace {

// The length of the well-formed UTF-8 sequence at text[pos], or 0 when none starts there.
size_t utf8Length(std::string_view text, size_t pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    }
    if (length == 0 || pos + length > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

void appendEscaped(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

}  // namespace

std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            if (byte >= 0x20 && byte != 0x7F) {
                out += text[pos];
            } else {
                appendEscaped(out, byte);
            }
            ++pos;
            continue;
        }
        const size_t length = utf8Length(text, pos);
        if (length == 0) {
            // A byte outside of UTF-8 stays unless a terminal would take it for a C1 control.
            if (byte <= 0x9F) {
                appendEscaped(out, byte);
            } else {
                out += text[pos];
            }
            ++pos;
            continue;
        }
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
        if (byte == 0xC2 && static_cast<unsigned char>(text[pos + 1]) <= 0x9F) {
            appendEscaped(out, byte);
            appendEscaped(out, static_cast<unsigned char>(text[pos + 1]));
        } else {
            out.append(text, pos, length);
        }
        pos += length;
    }
    return out;
}

}  // namespace velmora
