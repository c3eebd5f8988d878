// SPDX-License-Identifier: GPL-3.0-or-later
#include "qdb/qdbreal.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace velmora {

namespace {

// The exponent bias of the 80-bit format; the 64-bit mantissa has an explicit integer bit followed
// by 63 fraction bits.
constexpr int kBias = 16383;
constexpr int kMantissaBits = 63;

// Comes from the current C locale; falls back to "." when the locale gives none or an empty
// string.
std::string decimalPoint() {
    const std::lconv* conv = std::localeconv();
    return (conv && conv->decimal_point && *conv->decimal_point) ? conv->decimal_point : ".";
}

}  // namespace

// Bytes 0 to 7 hold the mantissa little-endian; bytes 8 and 9 hold the sign bit and the 15-bit
// exponent. The value is mantissa × 2^(exponent − 16383 − 63). For example, 1.0 is mantissa 2^63
// with exponent 16383, giving 2^63 × 2^−63 = 1.
long double qdbDecodeExtended(const QdbExtended& bytes) {
    uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i) mantissa = mantissa << 8 | bytes[static_cast<size_t>(i)];
    unsigned signExp = bytes[8] | bytes[9] << 8;
    bool negative = (signExp & 0x8000) != 0;
    int exponent = static_cast<int>(signExp & 0x7FFF);
    long double value;
    if (exponent == 0x7FFF) {
        // With the exponent all ones, the mantissa with its integer bit shifted out decides: zero
        // means infinity, anything else is NaN.
        value = (mantissa << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                     : std::numeric_limits<long double>::quiet_NaN();
    } else {
        // Exponent 0 (denormals) scales as if it were 1, as the format defines.
        int scale = (exponent == 0 ? 1 : exponent) - kBias - kMantissaBits;
        value = std::ldexp(static_cast<long double>(mantissa), scale);
    }
    return negative ? -value : value;
}

// Inverse of qdbDecodeExtended. The sign is taken from signbit, so −0 and negative NaN keep it.
QdbExtended qdbEncodeExtended(long double value) {
    QdbExtended out{};
    uint64_t mantissa = 0;
    unsigned exponent = 0;
    bool negative = std::signbit(value);
    long double magnitude = std::fabs(value);
    if (std::isnan(value)) {
        exponent = 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (magnitude != 0) {
        int e = 0;
        // Since value = fraction × 2^e with fraction in [0.5, 1), the stored form 1.x × 2^(e−1)
        // gets biased exponent e−1+16383, and fraction × 2^64 puts the leading 1 into bit 63. For
        // 1.0: fraction 0.5 and e = 1 give exponent 16383 and mantissa 2^63.
        long double fraction = std::frexp(magnitude, &e);  // [0.5, 1)
        int biased = e - 1 + kBias;
        // Too large for the format: stored as an infinity of the same sign.
        if (biased >= 0x7FFF) {
            exponent = 0x7FFF;
            mantissa = 0x8000000000000000ull;
        } else if (biased <= 0) {
            // Too small for a normal number: stored with exponent 0 and the mantissa scaled by
            // 2^(16382+63), the inverse of decode's scale of 1−16383−63.
            mantissa = static_cast<uint64_t>(std::ldexp(magnitude, kBias - 1 + kMantissaBits));
        } else {
            exponent = static_cast<unsigned>(biased);
            mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
        }
    }
    for (size_t i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(mantissa >> (8 * i));
    exponent |= negative ? 0x8000u : 0u;
    out[8] = static_cast<uint8_t>(exponent & 0xFF);
    out[9] = static_cast<uint8_t>(exponent >> 8);
    return out;
}

// %Le with digits−1 decimals rounds to `digits` significant digits. Only the digit characters
// before the 'e' are kept, which drops the sign and whatever point the locale put in. The exponent
// is then read and trailing zeros are removed. For 1234.5 this gives mantissa "12345" and exponent
// 3, so 4 whole digits and "1234.5".
std::string qdbFormatGeneral(long double value, int digits) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*Le", digits - 1, value);
    std::string mantissa;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') mantissa.push_back(*p);
    }
    int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
    std::string sign = value < 0 ? "-" : "";
    std::string point = decimalPoint();
    // Scientific form when the exponent reaches `digits` or falls below −5: 1e-7 gives "1E-7", and
    // 1.5e20 gives "1.5E20".
    if (exponent >= digits || exponent < -5) {
        std::string text = sign + mantissa.substr(0, 1);
        if (mantissa.size() > 1) text += point + mantissa.substr(1);
        return text + "E" + std::to_string(exponent);
    }
    // 0.00012 has exponent −4, giving "0." followed by three zeros and "12".
    if (exponent < 0) return sign + "0" + point + std::string(-exponent - 1, '0') + mantissa;
    auto whole = static_cast<size_t>(exponent) + 1;
    // 1500 has mantissa "15" and 4 whole digits, so it is padded with zeros to "1500".
    if (mantissa.size() <= whole)
        return sign + mantissa + std::string(whole - mantissa.size(), '0');
    return sign + mantissa.substr(0, whole) + point + mantissa.substr(whole);
}

// Infinities and NaN use the general text. So does output that would not fit in 128 bytes, such as
// 1e200 with many decimals.
std::string qdbFormatFixed(long double value, int decimals) {
    if (!std::isfinite(value)) return qdbFormatGeneral(value);
    char buffer[128];
    int n = std::snprintf(buffer, sizeof buffer, "%.*Lf", decimals, value);
    if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) return qdbFormatGeneral(value);
    return buffer;
}

}  // namespace velmora
