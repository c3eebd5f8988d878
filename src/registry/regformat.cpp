// SPDX-License-Identifier: GPL-3.0-or-later
#include "registry/regformat.h"

#include <cstdio>

namespace velmora::platform::regformat {

namespace {

// Seconds between 1601-01-01 (FILETIME's epoch) and 1970-01-01.
constexpr int64_t kFiletimeEpochOffset = 11644473600LL;
// Wine breaks a hex line once it is longer than this many characters.
constexpr size_t kHexLineLimit = 76;

// Takes a UTF-16 unit so that escape can test the unit after the current one; a char above 0x7F
// never counts as a digit.
bool isHexDigit(char16_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isOctalDigit(char16_t c) {
    return c >= '0' && c <= '7';
}

// Gives -1 for anything that is not a hex digit, and every caller checks for a non-negative result
// before using it.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only ASCII A–Z are lowered; every other unit, accented letters included, compares as it stands.
char16_t foldUnit(char16_t c) {
    return (c >= 'A' && c <= 'Z') ? char16_t(c - 'A' + 'a') : c;
}

// The control characters that have a letter escape.
char letterEscapeFor(char16_t c) {
    // Returns 0 when the unit has no letter escape, and escape then writes it in octal.
    // controlForLetter below is its exact inverse, so the two must change together.
    switch (c) {
        case 7:
            return 'a';
        case 8:
            return 'b';
        case 9:
            return 't';
        case 10:
            return 'n';
        case 11:
            return 'v';
        case 12:
            return 'f';
        case 13:
            return 'r';
        case 27:
            return 'e';
        default:
            return 0;
    }
}

int controlForLetter(char c) {
    switch (c) {
        case 'a':
            return 7;
        case 'b':
            return 8;
        case 't':
            return 9;
        case 'n':
            return 10;
        case 'v':
            return 11;
        case 'f':
            return 12;
        case 'r':
            return 13;
        case 'e':
            return 27;
        default:
            return -1;
    }
}

// A code point above 0xFFFF becomes a surrogate pair: 0x1F600 minus 0x10000 is 0xF600, giving
// 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200).
void appendUnit(std::u16string& out, uint32_t cp) {
    if (cp <= 0xFFFF) {
        out.push_back(char16_t(cp));
        return;
    }
    cp -= 0x10000;
    out.push_back(char16_t(0xD800 + (cp >> 10)));
    out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
}

// One UTF-8 sequence at text[pos]; a byte that does not start a valid one stands for itself.
uint32_t decodeUtf8(std::string_view text, size_t& pos) {
    auto lead = static_cast<unsigned char>(text[pos]);
    size_t extra = 0;
    // Leads 0xC0 and 0xC1 (overlong two-byte forms), continuation bytes and leads above 0xF4 get
    // no trailing bytes and stand for themselves. Three-byte forms are not checked further, so an
    // encoded surrogate decodes to its unit.
    if (lead >= 0xC2 && lead < 0xE0)
        extra = 1;
    else if (lead >= 0xE0 && lead < 0xF0)
        extra = 2;
    else if (lead >= 0xF0 && lead < 0xF5)
        extra = 3;
    // The lead needs `extra` bytes after it; a sequence cut short by the end of the text yields
    // just the lead, as its own code point.
    if (extra == 0 || pos + extra >= text.size()) return text[pos++] & 0xFF;
    // Keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    uint32_t cp = lead & (0x3F >> extra);
    for (size_t i = 1; i <= extra; ++i) {
        auto c = static_cast<unsigned char>(text[pos + i]);
        // When a byte is no continuation, only the lead is consumed, so the next call starts at
        // that byte.
        if ((c & 0xC0) != 0x80) return text[pos++] & 0xFF;
        cp = (cp << 6) | (c & 0x3F);
    }
    pos += extra + 1;
    return cp;
}

// The character after a backslash, at text[pos]; pos is left after the escape.
void unescapeOne(std::string_view text, size_t& pos, std::u16string& out) {
    char c = text[pos];
    // Letter escapes are tried first, so "\a", "\b", "\e" and "\f" are control characters, never
    // hex digits.
    if (int control = controlForLetter(c); control >= 0) {
        out.push_back(char16_t(control));
        ++pos;
    } else if (c == 'x' && pos + 1 < text.size() && isHexDigit(text[pos + 1])) {
        uint32_t v = 0;
        size_t i = pos + 1;
        // Reads at most four hex digits, one UTF-16 unit: "\x41g" gives 'A' and leaves pos at 'g',
        // and "\x123456" takes 0x1234 and leaves "56" as text.
        for (; i < text.size() && i < pos + 5 && isHexDigit(text[i]); ++i) {
            v = v * 16 + hexValue(text[i]);
        }
        out.push_back(char16_t(v));
        pos = i;
    } else if (isOctalDigit(c)) {
        uint32_t v = 0;
        size_t i = pos;
        // Reads at most three octal digits: "\101" is 'A', "\0" is a NUL, and "\1018" is 'A'
        // followed by '8'.
        for (; i < text.size() && i < pos + 3 && isOctalDigit(text[i]); ++i)
            v = v * 8 + (text[i] - '0');
        out.push_back(char16_t(v));
        pos = i;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
        appendUnit(out, decodeUtf8(text, pos));
    } else {
        // Any other character stands for itself, which is how "\\", "\"" and "\]" give a
        // backslash, a quote and a bracket.
        out.push_back(char16_t(c));
        ++pos;
    }
}

void appendHex(std::string& out, unsigned long long v, int width) {
    char buf[24];
    // Writes lowercase hex, zero-padded to at least `width` digits; 24 bytes hold the 16 digits of
    // any 64-bit value.
    std::snprintf(buf, sizeof buf, "%0*llx", width, v);
    out += buf;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool onlyBlanks(std::string_view s) {
    for (char c : s) {
        if (!isBlank(c)) return false;
    }
    return true;
}

// Skips blanks and "\" line continuations.
void skipSeparators(std::string_view d, size_t& i) {
    while (i < d.size()) {
        if (isBlank(d[i])) {
            ++i;
        } else if (d[i] == '\\' && onlyBlanks(d.substr(i + 1, d.find('\n', i) - i))) {
            ++i;
        } else {
            return;
        }
    }
}

// "01,02,\<newline>  03": the bytes of a hex value.
std::optional<std::string> parseHexBytes(std::string_view d) {
    // Blank data gives an empty byte string, a value without data.
    std::string bytes;
    size_t i = 0;
    for (;;) {
        skipSeparators(d, i);
        if (i == d.size()) return bytes;
        int hi = hexValue(d[i]);
        if (hi < 0) return std::nullopt;
        int v = hi;
        // A byte may be written with one digit, so "1" is 0x01. A third digit is not taken: "123"
        // fails at the end check below.
        if (++i < d.size() && hexValue(d[i]) >= 0) v = v * 16 + hexValue(d[i++]);
        bytes.push_back(char(v));
        while (i < d.size() && (d[i] == ' ' || d[i] == '\t')) ++i;
        if (i < d.size() && d[i] == ',') {
            ++i;
            continue;
        }
        skipSeparators(d, i);
        if (i != d.size()) return std::nullopt;
    }
}

// "(7):" after "hex" or "str": the type number; pos is left after the colon.
std::optional<uint32_t> parseTypeNumber(std::string_view d, size_t& pos) {
    if (pos >= d.size() || d[pos] != '(') return std::nullopt;
    size_t i = pos + 1;
    uint64_t v = 0;
    // Up to eight hex digits, so the number fits in 32 bits; "(7):" gives 7 and leaves pos past
    // the colon.
    for (; i < d.size() && hexValue(d[i]) >= 0 && i < pos + 9; ++i) v = v * 16 + hexValue(d[i]);
    if (i == pos + 1 || d.substr(i, 2) != "):") return std::nullopt;
    pos = i + 2;
    return uint32_t(v);
}

// A quoted string value: its text with the terminating NUL unit, in UTF-16LE.
std::optional<std::string> parseQuoted(std::string_view d, size_t pos) {
    if (pos >= d.size() || d[pos] != '"') return std::nullopt;
    ++pos;
    std::u16string units;
    // Only blanks may follow the closing quote. The NUL unit is added so that the bytes match what
    // Wine stores: "ab" becomes 61 00 62 00 00 00.
    if (!unescape(d, pos, '"', units) || !onlyBlanks(d.substr(pos))) return std::nullopt;
    units.push_back(0);
    return unitsToBytes(units);
}

bool isTextType(uint32_t type) {
    // These are REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ.
    return type == 1 || type == 2 || type == 7;
}

// Text that Wine writes in quotes: whole UTF-16 units ending with a NUL.
bool writesAsString(const WireValue& v) {
    // Anything else, such as an odd byte count or text without its terminating NUL, is written as
    // hex so that its bytes come back exactly.
    return isTextType(v.type) && v.bytes.size() >= 2 && v.bytes.size() % 2 == 0 &&
           v.bytes[v.bytes.size() - 1] == 0 && v.bytes[v.bytes.size() - 2] == 0;
}

void formatHex(const WireValue& v, std::string& out) {
    // Type 3 (REG_BINARY) has the short "hex:" form; every other type writes its number in
    // lowercase hex, as in "hex(7):".
    if (v.type == 3) {
        out += "hex:";
    } else {
        out += "hex(";
        appendHex(out, v.type, 1);
        out += "):";
    }
    // The count starts from the whole line so far, name included, so the first line breaks sooner
    // than later ones.
    size_t count = out.size();
    for (size_t i = 0; i < v.bytes.size(); ++i) {
        appendHex(out, static_cast<unsigned char>(v.bytes[i]), 2);
        count += 2;
        // No comma follows the last byte; an empty value is just "hex:" and the newline.
        if (i + 1 == v.bytes.size()) break;
        out += ',';
        // Each byte with its comma adds three characters. Past the limit the line ends in "\" and
        // the next starts with two spaces, which the count restarts from.
        if (++count > kHexLineLimit) {
            out += "\\\n  ";
            count = 2;
        }
    }
    out += '\n';
}

}  // namespace

std::u16string toUnits(std::string_view ansi) {
    std::u16string units;
    units.reserve(ansi.size());
    for (size_t i = 0; i < ansi.size();) {
        const auto lead = static_cast<unsigned char>(ansi[i]);
        // The length comes from the lead's bit pattern; a continuation byte or a lead of 0xF8 or
        // above gives 0 and stands alone.
        const size_t length = lead < 0x80             ? 1
                              : (lead & 0xE0) == 0xC0 ? 2
                              : (lead & 0xF0) == 0xE0 ? 3
                              : (lead & 0xF8) == 0xF0 ? 4
                                                      : 0;
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        bool whole = length > 0 && i + length <= ansi.size();
        for (size_t k = 1; whole && k < length; ++k) {
            const auto c = static_cast<unsigned char>(ansi[i + k]);
            whole = (c & 0xC0) == 0x80;
            cp = cp << 6 | (c & 0x3F);
        }
        // Overlong forms and numbers beyond Unicode are no UTF-8: their bytes stand alone.
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // Overlong forms are rejected here, unlike in decodeUtf8: C0 80 would give 0, below 0x80,
        // so the two bytes become units 0xC0 and 0x80. Encoded surrogates pass (ED A0 80 gives
        // 0xD800), which keeps a lone surrogate.
        if (!whole || cp < kLeast[length] || cp > 0x10FFFF) {
            units.push_back(char16_t(lead));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            units.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(char16_t(cp));
        }
        i += length;
    }
    return units;
}

std::string toAnsi(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        // Only a high surrogate directly followed by a low one is combined. A lone surrogate falls
        // to the three-byte branch, which toUnits reads back as the same unit.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string fold(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out) c = foldUnit(c);
    return out;
}

bool equalFold(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (foldUnit(a[i]) != foldUnit(b[i])) return false;
    }
    return true;
}

bool unescape(std::string_view text, size_t& pos, char delim, std::u16string& out) {
    while (pos < text.size()) {
        char c = text[pos];
        if (c == delim) {
            ++pos;
            return true;
        }
        if (c == '\\') {
            // A backslash as the last character fails the same way as a missing delimiter.
            if (++pos == text.size()) return false;
            unescapeOne(text, pos, out);
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            appendUnit(out, decodeUtf8(text, pos));
        } else {
            out.push_back(char16_t(c));
            ++pos;
        }
    }
    // The text ended before the delimiter: out keeps what was decoded so far, and pos is at the
    // end.
    return false;
}

void escape(std::u16string_view s, char delim, std::string& out) {
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        char16_t next = i + 1 < s.size() ? s[i + 1] : 0;
        // With ']' as the delimiter, the separators of a key path come out doubled.
        if (c == '\\' || c == char16_t(delim)) {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 && letterEscapeFor(c)) {
            out += '\\';
            out += letterEscapeFor(c);
        } else if (c < 0x20) {
            // A following octal digit would be read as part of the number: pad to three.
            char buf[8];
            // A NUL followed by '5' becomes "\0005", because unescapeOne would read "\05" as one
            // number.
            std::snprintf(buf, sizeof buf, isOctalDigit(next) ? "\\%03o" : "\\%o", unsigned(c));
            out += buf;
        } else if (c >= 0x7F) {
            out += "\\x";
            appendHex(out, c, isHexDigit(next) ? 4 : 1);
        } else {
            out += char(c);
        }
    }
}

std::string unitsToBytes(std::u16string_view units) {
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t u : units) {
        // Low byte first: unit 0x00E9 becomes E9 00.
        bytes.push_back(char(u & 0xFF));
        bytes.push_back(char(u >> 8));
    }
    return bytes;
}

std::u16string bytesToUnits(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(char16_t((bytes[i] & 0xFF) | ((bytes[i + 1] & 0xFF) << 8)));
    }
    return units;
}

std::string wireToAnsi(uint32_t type, std::string_view bytes) {
    return isTextType(type) ? toAnsi(bytesToUnits(bytes)) : std::string(bytes);
}

std::string ansiToWire(uint32_t type, std::string_view data) {
    return isTextType(type) ? unitsToBytes(toUnits(data)) : std::string(data);
}

std::string storedBytes(uint32_t type, std::string_view data,
                        const std::optional<std::string>& stored) {
    // Conversions need not give back the same bytes. Stored 61 00 62 reads as "a" because the odd
    // byte is dropped, and it is kept while the data is still "a", where encoding "a" anew would
    // give 61 00. Non-text types pass through unchanged either way.
    if (stored && wireToAnsi(type, *stored) == data) return *stored;
    return ansiToWire(type, data);
}

std::optional<std::u16string> parseValueName(std::string_view line, size_t& pos) {
    std::u16string name;
    // '@' is the default value and is returned with an empty name; '=' must follow the name
    // directly, with no blank between.
    if (line.starts_with('@')) {
        pos = 1;
    } else if (line.starts_with('"')) {
        pos = 1;
        if (!unescape(line, pos, '"', name)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (pos >= line.size() || line[pos] != '=') return std::nullopt;
    ++pos;
    return name;
}

std::optional<WireValue> parseValue(std::string_view raw) {
    size_t pos = 0;
    auto name = parseValueName(raw, pos);
    if (!name) return std::nullopt;
    // A plain quoted value is REG_SZ, type 1; the branches below set the other types.
    WireValue v{std::move(*name), 1, {}};
    std::string_view d = raw.substr(pos);
    std::optional<std::string> bytes;
    if (d.starts_with('"')) {
        bytes = parseQuoted(d, 0);
    } else if (d.starts_with("str")) {
        // p = 3 is the '(' of "str(2):".
        size_t p = 3;
        auto type = parseTypeNumber(d, p);
        if (type) {
            v.type = *type;
            bytes = parseQuoted(d, p);
        }
    } else if (d.starts_with("dword:")) {
        size_t i = 6;
        uint32_t n = 0;
        // Takes up to eight hex digits after "dword:", then only blanks. The value is stored
        // little-endian, so "dword:00000102" gives 02 01 00 00.
        for (; i < d.size() && i < 14 && hexValue(d[i]) >= 0; ++i) n = n * 16 + hexValue(d[i]);
        if (i > 6 && onlyBlanks(d.substr(i))) {
            v.type = 4;
            bytes = std::string{char(n & 0xFF), char(n >> 8 & 0xFF), char(n >> 16 & 0xFF),
                                char(n >> 24 & 0xFF)};
        }
    } else if (d.starts_with("hex:")) {
        v.type = 3;
        bytes = parseHexBytes(d.substr(4));
    } else if (d.starts_with("hex(")) {
        size_t p = 3;
        auto type = parseTypeNumber(d, p);
        if (type) {
            v.type = *type;
            bytes = parseHexBytes(d.substr(p));
        }
    }
    // An unknown prefix or any malformed data makes the whole value unreadable.
    if (!bytes) return std::nullopt;
    v.bytes = std::move(*bytes);
    return v;
}

std::string formatValue(const WireValue& v) {
    std::string out;
    // An empty name is written as @, so in the file a value named "" and the default value are the
    // same.
    if (v.name.empty()) {
        out = "@=";
    } else {
        out = "\"";
        escape(v.name, '"', out);
        out += "\"=";
    }
    if (writesAsString(v)) {
        // Type 1 needs no prefix; types 2 and 7 are written "str(2):" and "str(7):".
        if (v.type != 1) {
            out += "str(";
            appendHex(out, v.type, 1);
            out += "):";
        }
        out += '"';
        std::u16string units = bytesToUnits(v.bytes);
        // Drops the terminating NUL, which writesAsString guarantees is there and parseQuoted adds
        // back.
        units.pop_back();
        escape(units, '"', out);
        out += "\"\n";
    } else if (v.type == 4 && v.bytes.size() == 4) {
        uint32_t n = 0;
        for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(v.bytes[i]);
        out += "dword:";
        appendHex(out, n, 8);
        out += '\n';
    } else {
        formatHex(v, out);
    }
    return out;
}

namespace {

// Joins the non-empty pieces of `path` between backslashes.
std::u16string normalizePath(std::u16string_view path) {
    std::u16string out;
    out.reserve(path.size());
    size_t start = 0;
    // The condition start <= size lets the piece after the last backslash be taken, and empty
    // pieces are skipped, so "\Software\\Wine\" gives "Software\Wine".
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) {
            if (!out.empty()) out += u'\\';
            out += path.substr(start, end - start);
        }
        start = end + 1;
    }
    return out;
}

}  // namespace

std::u16string keyPath(std::string_view ansiPath) {
    return normalizePath(toUnits(ansiPath));
}

std::optional<std::u16string> parseKeyHeader(std::string_view line) {
    if (!line.starts_with('[')) return std::nullopt;
    size_t pos = 1;
    std::u16string path;
    // Anything after the closing bracket, such as the timestamp, is ignored.
    if (!unescape(line, pos, ']', path)) return std::nullopt;
    if (path.find(u"\\\\") == std::u16string::npos && !path.starts_with(u'\\') &&
        !path.ends_with(u'\\')) {
        return path;  // already in normal form, as Wine writes it
    }
    return normalizePath(path);
}

std::string formatKeyHeader(std::u16string_view path, int64_t now) {
    // Escaping doubles the backslashes between components, which is how headers separate them.
    std::string out = "[";
    escape(path, ']', out);
    // The seconds since 1970 follow the bracket. #time is the same moment as a FILETIME, in
    // 100-nanosecond steps since 1601: now = 0 gives 11644473600 × 10^7, written as
    // 19db1ded53e8000.
    out += "] " + std::to_string(now) + "\n#time=";
    appendHex(out, static_cast<unsigned long long>((now + kFiletimeEpochOffset) * 10000000LL), 1);
    out += '\n';
    return out;
}

}  // namespace velmora::platform::regformat
