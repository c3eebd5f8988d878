// SPDX-License-Identifier: GPL-3.0-or-later
// Reading `reg export` files and writing `reg import` files. The text is taken as UTF-16 code
// units throughout, so that every name and string arrives unit for unit.

#include "registry/regexport.h"

#include <cstdio>

#include "platform/textlines.h"
#include "registry/regformat.h"

namespace velmora::platform {

namespace {

using regformat::bytesToUnits;
using regformat::storedBytes;
using regformat::toAnsi;
using regformat::toUnits;
using regformat::unitsToBytes;

// Reads the text of a registry export into keys and their values, and writes a list of import
// steps as an import file. The input must be UTF-16LE, with an optional byte-order mark, starting
// with this header line. After it come key lines in brackets, each followed by value lines whose
// data is a quoted string, a dword, or hex bytes that may run over continuation lines. The writer
// emits the same header and writes every value as hex(type) bytes, so the value's type is never
// inferred from the text form.
constexpr std::u16string_view kHeader = u"Windows Registry Editor Version 5.00";

bool isTextType(uint32_t type) {
    return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

// Low byte first, as UTF-16LE stores it: 'A' (0x41) becomes the bytes 41 00.
void appendUnit(std::string& bytes, char16_t unit) {
    bytes.push_back(char(unit & 0xFF));
    bytes.push_back(char(unit >> 8));
}

int hexDigit(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The escaped text from line[pos] up to the closing quote; pos is left after it.
bool unquote(std::u16string_view line, size_t& pos, std::u16string& out) {
    for (; pos < line.size(); ++pos) {
        const char16_t c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        // A backslash that is the line's last unit is kept as an ordinary character rather than
        // starting an escape.
        if (c != '\\' || pos + 1 >= line.size()) {
            out.push_back(c);
            continue;
        }
        const char16_t next = line[++pos];
        switch (next) {
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case '0':
                out.push_back(0);
                break;
            case '\\':
            case '"':
                out.push_back(next);
                break;
            default:  // not an escape: both stay
                out.push_back('\\');
                out.push_back(next);
                break;
        }
    }
    // No closing quote was found on the line; out keeps whatever text was read up to the end.
    return false;
}

bool blank(std::u16string_view text) {
    return text.find_first_not_of(u" \t") == std::u16string_view::npos;
}

std::string narrow(std::u16string_view text) {
    std::string out;
    // Only feeds error messages, so any unit from 0x80 up becomes '?' rather than being converted.
    for (char16_t c : text) out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

struct Lines {
    std::vector<std::u16string_view> lines;
    size_t next = 0;
};

// The value of a value line (after "="), continuation lines joined; nullopt when unreadable.
std::optional<std::pair<uint32_t, std::string>> parseData(std::u16string_view data, Lines& rest) {
    // A quoted string is REG_SZ: its units plus a terminating zero unit, so "ab" gives 61 00 62 00
    // 00 00. Anything but blanks after the closing quote rejects the line.
    if (data.starts_with(u"\"")) {
        size_t pos = 1;
        std::u16string text;
        if (!unquote(data, pos, text) || !blank(data.substr(pos))) return std::nullopt;
        std::string bytes;
        for (char16_t unit : text) appendUnit(bytes, unit);
        appendUnit(bytes, 0);
        return std::pair{uint32_t(kRegSz), bytes};
    }
    if (data.starts_with(u"dword:")) {
        const std::u16string_view digits = data.substr(6);
        // Exactly eight hex digits are required; dword:0000010a gives 0x10a, stored little-endian
        // as 0a 01 00 00.
        if (digits.size() != 8) return std::nullopt;
        uint32_t number = 0;
        for (char16_t c : digits) {
            const int d = hexDigit(c);
            if (d < 0) return std::nullopt;
            number = number << 4 | uint32_t(d);
        }
        std::string bytes;
        for (int i = 0; i < 4; ++i) bytes.push_back(char(number >> (8 * i) & 0xFF));
        return std::pair{uint32_t(kRegDword), bytes};
    }
    uint32_t type = kRegBinary;
    size_t pos = 0;
    if (data.starts_with(u"hex:")) {
        pos = 4;
    } else if (data.starts_with(u"hex(")) {
        const size_t close = data.find(u"):");
        // close == 4 means "hex():" with no digits, and close > 12 means more than eight digits,
        // which would overflow the 32-bit type. "hex(7):" gives close = 5 and type 7.
        if (close == std::u16string_view::npos || close == 4 || close > 12) return std::nullopt;
        type = 0;
        for (char16_t c : data.substr(4, close - 4)) {
            const int d = hexDigit(c);
            if (d < 0) return std::nullopt;
            type = type << 4 | uint32_t(d);
        }
        pos = close + 2;
    } else {
        return std::nullopt;
    }
    std::string bytes;
    std::u16string_view line = data.substr(pos);
    for (;;) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        const bool continued = !line.empty() && line.back() == '\\';
        if (continued) line.remove_suffix(1);
        for (size_t i = 0; i < line.size();) {
            if (line[i] == ',' || line[i] == ' ' || line[i] == '\t') {
                ++i;
                continue;
            }
            const int hi = hexDigit(line[i]);
            const int lo = i + 1 < line.size() ? hexDigit(line[i + 1]) : -1;
            // Each byte needs two adjacent hex digits, so a lone digit such as "a," or a final "a"
            // makes the value unreadable.
            if (hi < 0 || lo < 0) return std::nullopt;
            bytes.push_back(char(hi << 4 | lo));
            i += 2;
        }
        if (!continued) break;
        // A continuation that reaches the end of the file fails the value. Reading here advances
        // the caller's line index past the lines consumed.
        if (rest.next >= rest.lines.size()) return std::nullopt;
        line = rest.lines[rest.next++];
        if (blank(line)) return std::nullopt;  // a continuation that never came
        // The indentation of a continuation line is dropped before its bytes are read.
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    }
    return std::pair{type, bytes};
}

void appendText(std::string& out, std::string_view utf8) {
    out += utf8ToUtf16le(utf8);
}

bool hasControl(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

std::string quotedName(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

}  // namespace

std::string utf8ToUtf16le(std::string_view ansi) {
    return unitsToBytes(toUnits(ansi));
}

std::string utf16leToUtf8(std::string_view bytes) {
    return toAnsi(bytesToUnits(bytes));
}

std::string wireBytes(const RegValue& value) {
    return storedBytes(value.type, value.data, value.stored);
}

// Text types keep the exact wire bytes in `stored` beside the UTF-8 `data`, and wireBytes passes
// both to storedBytes when writing them back out.
RegValue valueFromWire(std::string name, uint32_t type, std::string bytes) {
    RegValue value;
    value.name = std::move(name);
    value.type = type;
    if (isTextType(type)) {
        value.data = utf16leToUtf8(bytes);
        value.stored = std::move(bytes);
    } else {
        value.data = std::move(bytes);
    }
    return value;
}

std::optional<std::vector<ExportedKey>> parseRegExport(std::string_view bytes, std::string* error) {
    const auto fail = [&](const std::string& why) -> std::optional<std::vector<ExportedKey>> {
        if (error) *error = why;
        return std::nullopt;
    };
    // The byte-order mark is optional. After it is removed, an odd byte count cannot be UTF-16 and
    // is refused.
    if (bytes.starts_with("\xFF\xFE")) bytes.remove_prefix(2);
    if (bytes.size() % 2 != 0) return fail("not UTF-16 text (an odd number of bytes)");
    const std::u16string text = bytesToUnits(bytes);
    Lines all{linesAtLf(text, {.dropCr = true})};
    while (all.next < all.lines.size() && blank(all.lines[all.next])) ++all.next;
    if (all.next >= all.lines.size() || all.lines[all.next] != kHeader)
        return fail("no \"Windows Registry Editor Version 5.00\" header");
    ++all.next;
    std::vector<ExportedKey> keys;
    while (all.next < all.lines.size()) {
        // This is a 1-based number for messages. parseData may advance all.next over continuation
        // lines, so later numbers still match the file.
        const size_t number = all.next + 1;
        std::u16string_view line = all.lines[all.next++];
        if (blank(line) || line.starts_with(u";")) continue;
        const auto where = " (line " + std::to_string(number) + ")";
        if (line.starts_with(u"[")) {
            const size_t close = line.rfind(u']');
            // rfind takes the last ']' so brackets inside a key name survive. close < 2 refuses
            // "[]", and "[-" deletion lines are not accepted in an export.
            if (close == std::u16string_view::npos || close < 2 || line[1] == '-' ||
                !blank(line.substr(close + 1)))
                return fail("a key line that cannot be read" + where);
            keys.push_back({toAnsi(line.substr(1, close - 1)), {}});
            continue;
        }
        if (keys.empty()) return fail("a value before the first key" + where);
        std::u16string name;
        size_t pos = 0;
        // "@" is the default value; its name stays empty.
        if (line.starts_with(u"@")) {
            pos = 1;
        } else if (line.starts_with(u"\"")) {
            pos = 1;
            if (!unquote(line, pos, name)) return fail("a value name without its end" + where);
        } else {
            return fail("a line that is neither key nor value: " + narrow(line.substr(0, 40)) +
                        where);
        }
        if (pos >= line.size() || line[pos] != '=') return fail("a value without '='" + where);
        const auto data = parseData(line.substr(pos + 1), all);
        if (!data) return fail("a value that cannot be read" + where);
        keys.back().values.push_back(
            valueFromWire(toAnsi(name), data->first, std::move(data->second)));
    }
    return keys;
}

std::optional<std::string> regImportFile(const std::vector<RegImportStep>& steps) {
    // The output is UTF-16LE throughout, starting with its byte-order mark, because every piece
    // goes through appendText.
    std::string out = "\xFF\xFE";
    appendText(out, "Windows Registry Editor Version 5.00\r\n");
    for (const RegImportStep& step : steps) {
        // Wine's reg.exe ends a key line's name at its last ']': a bracket inside it stays.
        if (step.path.empty() || hasControl(step.path) || hasControl(step.value.name))
            return std::nullopt;
        std::string block = "\r\n[";
        // Every step writes its key line first. A DeleteKey step writes only "[-path]", because
        // the value branches below test for other kinds.
        if (step.kind == RegImportStep::Kind::DeleteKey) block += "-";
        block += step.path + "]\r\n";
        const std::string name =
            step.value.name.empty() ? std::string("@") : quotedName(step.value.name);
        // An empty name becomes "@", and "=-" deletes that value.
        if (step.kind == RegImportStep::Kind::DeleteValue) block += name + "=-\r\n";
        if (step.kind == RegImportStep::Kind::SetValue) {
            char type[16];
            // Every value, text included, is written as hex(type) bytes; REG_SZ (type 1) gives
            // "hex(1):" followed by its UTF-16LE bytes and terminator.
            std::snprintf(type, sizeof type, "hex(%x):", step.value.type);
            std::string line = name + "=" + type;
            const std::string bytes = wireBytes(step.value);
            for (size_t i = 0; i < bytes.size(); ++i) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02x", unsigned(uint8_t(bytes[i])));
                line += hex;
                // No comma follows the last byte, and no line break is considered after it.
                if (i + 1 == bytes.size()) break;
                line += ",";
                // Long values go on continuation lines, as the tools write them.
                if (line.size() >= 76) {
                    block += line + "\\\r\n";
                    line = "  ";
                }
            }
            block += line + "\r\n";
        }
        appendText(out, block);
    }
    return out;
}

}  // namespace velmora::platform
