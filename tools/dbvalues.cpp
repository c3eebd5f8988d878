// SPDX-License-Identifier: GPL-3.0-or-later
#include "dbvalues.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/oledate.h"
#include "qdb/qdbformat.h"
#include "qdb/qdbitem.h"
#include "qdb/qdbreal.h"

namespace velmora::dbtool {

namespace {

// Maps each type code to its source name; typeName and typeFromName both search it from the start,
// so the first pair that matches a code or a name wins, and a code that is not listed is written
// and read as a plain decimal number.
constexpr struct {
    uint8_t code;
    const char* name;
} kTypes[] = {{kQdbInteger, "integer"},    {kQdbReal, "real"},     {kQdbBoolean, "boolean"},
              {kQdbDateTime, "date-time"}, {kQdbString, "string"}, {kQdbString2, "string2"},
              {kQdbDate, "date"},          {kQdbTime, "time"}};

// Whether c would be misread where it stands: in a Key, ']' would end the section header; in a
// Name, '=' or ':' would end the name, and a leading '!', '#', ';' or '[' would start a line of
// another kind, such as a comment or a header. Values have no such characters; escapeText handles
// control bytes and edge blanks for every position.
bool special(char c, EscapeFor where, bool first) {
    switch (where) {
        case EscapeFor::Key:
            return c == ']';
        case EscapeFor::Name:
            return c == '=' || c == ':' ||
                   (first && (c == '!' || c == '#' || c == ';' || c == '['));
        case EscapeFor::Value:
            return false;
    }
    // Reached only for a value outside the three listed ones.
    return false;
}

// Returns -1 for anything but a hexadecimal digit, so callers test ">= 0"; both cases of letters
// are accepted.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string bytesOf(const void* p, size_t n) {
    return std::string(static_cast<const char*>(p), n);
}

// Succeeds only when the whole text is one number in range for int: "42x" fails because parsing
// stops at 'x', and leading blanks or '+' are rejected by from_chars.
bool parseInt(std::string_view text, int& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// "YYYY-MM-DD"
bool parseDate(std::string_view t, int& y, int& m, int& d) {
    // Only the shape and the digits are checked here; the ranges of the parts are not.
    return t.size() == 10 && t[4] == '-' && t[7] == '-' && parseInt(t.substr(0, 4), y) &&
           parseInt(t.substr(5, 2), m) && parseInt(t.substr(8, 2), d);
}

// "HH:MM:SS"
bool parseTime(std::string_view t, int& h, int& mi, int& s) {
    return t.size() == 8 && t[2] == ':' && t[5] == ':' && parseInt(t.substr(0, 2), h) &&
           parseInt(t.substr(3, 2), mi) && parseInt(t.substr(6, 2), s);
}

// Ten characters are a date alone, read as midnight; a longer text needs a blank and a time, as in
// "2024-01-31 13:05:00", which only date-time allows. A text shorter than ten fails the size check
// in parseDate.
std::optional<double> dateTimeFromText(std::string_view text, bool allowTime) {
    int y, m, d, h = 0, mi = 0, s = 0;
    if (!parseDate(text.substr(0, 10), y, m, d)) return std::nullopt;
    if (text.size() > 10) {
        if (!allowTime || text[10] != ' ' || !parseTime(text.substr(11), h, mi, s)) {
            return std::nullopt;
        }
    }
    return platform::oleDateFromParts(y, m, d, h, mi, s);
}

std::optional<double> timeFromText(std::string_view text) {
    int h, mi, s;
    if (!parseTime(text, h, mi, s) || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0) {
        return std::nullopt;
    }
    // A time is the fraction of a day that has passed: 13:05:00 gives 47100 / 86400, about 0.5451.
    return (h * 3600.0 + mi * 60.0 + s) / 86400.0;
}

// Yields "?" when the value has no calendar form; "?" never parses back, so valueToText rejects
// such a value. A date-time at midnight is written as its date alone, which dateTimeFromText reads
// back as midnight; a time alone always shows its time, 00:00:00 included.
std::string dateTimeText(double value, bool withDate, bool withTime) {
    std::optional<std::tm> tm = platform::oleDateToTm(value);
    if (!tm) return "?";
    char text[64];
    std::string out;
    if (withDate) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm->tm_year + 1900, tm->tm_mon + 1,
                      tm->tm_mday);
        out = text;
    }
    if (withTime && (!withDate || tm->tm_hour || tm->tm_min || tm->tm_sec)) {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm->tm_hour, tm->tm_min, tm->tm_sec);
        out += (out.empty() ? "" : " ") + std::string(text);
    }
    return out;
}

// "NAN", "INF" and "-INF" are the spellings realText writes; any other text must be one whole
// number that from_chars accepts, such as "1.5" or "1e3".
std::optional<std::string> realFromText(std::string_view text) {
    long double value = 0;
    if (text == "NAN") {
        value = NAN;
    } else if (text == "INF" || text == "-INF") {
        value = text[0] == '-' ? -INFINITY : INFINITY;
    } else {
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    }
    // The stored form is this encoding, which valueToText expects to be 10 bytes long.
    QdbExtended bytes = qdbEncodeExtended(value);
    return bytesOf(bytes.data(), bytes.size());
}

// to_chars without a precision writes the shortest text that reads back as the same long double,
// so realFromText can rebuild the value; "?" never parses back.
std::string realText(long double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char text[128];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : "?";
}

}  // namespace

// Example: the text \x41 is written \\x41, because its backslash is followed by 'x', and
// unescapeText turns that back into \x41; HKLM\Software is written unchanged.
std::string escapeText(std::string_view text, EscapeFor where) {
    // Whether the byte at i is written as \xHH.
    const auto escaped = [&](size_t i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        // Blanks at either end would be dropped where the source trims NAME and VALUE, so they are
        // written as escapes.
        const bool edgeBlank = (c == ' ' || c == '\t') && (i == 0 || i + 1 == text.size());
        // A backslash is never written as \xHH; the loop decides whether it is doubled.
        return c != '\\' && (u < 0x20 || u == 0x7F || edgeBlank || special(c, where, i == 0));
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        // A backslash stands for itself unless what follows it would read as an escape.
        const bool escapeNext =
            i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == 'x' || escaped(i + 1));
        if (c == '\\' && escapeNext) {
            out += "\\\\";
        } else if (c == '\\') {
            out += c;
        } else if (escaped(i)) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Never returns nullopt: every text decodes, and a malformed escape such as \xZ1 or a final
// backslash is kept as written. "\x41" gives 'A'; both hexadecimal digits must be present.
std::optional<std::string> unescapeText(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (i + 3 < text.size() && text[i + 1] == 'x' && hexDigit(text[i + 2]) >= 0 &&
                   hexDigit(text[i + 3]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
            i += 3;
        } else {
            out += '\\';  // a backslash that starts no escape stands for itself
        }
    }
    return out;
}

// Upper-case pairs joined by one blank: the bytes 0x01 and 0xAB give "01 AB", and no bytes give an
// empty text.
std::string toHex(std::string_view bytes) {
    std::string out;
    char pair[3];
    for (char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(c));
        if (!out.empty()) out += ' ';
        out += pair;
    }
    return out;
}

// Blanks and tabs may stand only between pairs, so "0 1" and an odd number of digits fail. An
// empty text gives no bytes.
std::optional<std::string> fromHex(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size() || hexDigit(text[i]) < 0 || hexDigit(text[i + 1]) < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1]));
        i += 2;
    }
    return out;
}

std::string typeName(uint8_t code) {
    for (const auto& type : kTypes) {
        if (type.code == code) return type.name;
    }
    return std::to_string(code);
}

std::optional<uint8_t> typeFromName(std::string_view name) {
    for (const auto& type : kTypes) {
        if (name == type.name) return type.code;
    }
    int code = 0;
    // A number outside 1 to 255 is rejected.
    if (parseInt(name, code) && code >= 1 && code <= 255) return static_cast<uint8_t>(code);
    return std::nullopt;
}

// Only the low seven bits are tested, so a code with its high bit set belongs to the family of its
// low bits; any code not listed counts as a string.
bool isStringType(uint8_t code) {
    switch (code & 0x7F) {
        case kQdbInteger:
        case kQdbReal:
        case kQdbBoolean:
        case kQdbDateTime:
        case kQdbDate:
        case kQdbTime:
            return false;
        default:
            return true;
    }
}

// Integers become 4 bytes through qdbWriteInt32, booleans one byte, 1 or 0, for the upper-case
// words only, and the three date and time types the 8 bytes of a double in memory order. Any other
// type is the text and a NUL.
std::optional<std::string> valueFromText(uint8_t code, std::string_view text) {
    std::optional<double> days;
    switch (code & 0x7F) {
        case kQdbInteger: {
            int value = 0;
            if (!parseInt(text, value)) return std::nullopt;
            uint8_t bytes[4];
            qdbWriteInt32(bytes, value);
            return bytesOf(bytes, 4);
        }
        case kQdbReal:
            return realFromText(text);
        case kQdbBoolean:
            if (text == "TRUE" || text == "FALSE") return std::string(1, text == "TRUE" ? 1 : 0);
            return std::nullopt;
        case kQdbDateTime:
            days = dateTimeFromText(text, true);
            break;
        case kQdbDate:
            days = dateTimeFromText(text, false);
            break;
        case kQdbTime:
            days = timeFromText(text);
            break;
        default:
            // An empty text gives no bytes at all, not a lone NUL.
            if (text.empty()) return std::string();
            return std::string(text) + '\0';
    }
    if (!days) return std::nullopt;
    return bytesOf(&*days, sizeof(double));
}

// The bytes are turned into text and that text back into bytes; the text is returned only when the
// bytes come out identical, so a value with no exact text form is reported instead of being
// altered.
std::optional<std::string> valueToText(uint8_t code, const std::string& bytes) {
    std::string text;
    switch (code & 0x7F) {
        case kQdbInteger:
            if (bytes.size() != 4) return std::nullopt;
            text = std::to_string(qdbReadInt32(reinterpret_cast<const uint8_t*>(bytes.data())));
            break;
        case kQdbReal: {
            if (bytes.size() != 10) return std::nullopt;
            QdbExtended raw{};
            std::memcpy(raw.data(), bytes.data(), raw.size());
            text = realText(qdbDecodeExtended(raw));
            break;
        }
        case kQdbBoolean:
            // Any byte but 1 reads as FALSE; the round trip below then rejects every byte but 0
            // and 1.
            text = !bytes.empty() && bytes[0] == 1 ? "TRUE" : "FALSE";
            break;
        case kQdbDateTime:
        case kQdbDate:
        case kQdbTime: {
            if (bytes.size() != sizeof(double)) return std::nullopt;
            double value;
            std::memcpy(&value, bytes.data(), sizeof value);
            uint8_t low = code & 0x7F;
            // The date is shown for date-time and date, the time for date-time and time.
            text = dateTimeText(value, low != kQdbTime, low != kQdbDate);
            break;
        }
        default:
            if (bytes.empty() || bytes.back() != '\0') return std::nullopt;
            text = bytes.substr(0, bytes.size() - 1);
            break;
    }
    if (valueFromText(code, text) != bytes) return std::nullopt;
    return text;
}

}  // namespace velmora::dbtool
