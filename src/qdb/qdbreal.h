// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// 80-bit extended-precision numbers as stored in real fields, and their general text form.

#include <array>
#include <cstdint>
#include <string>

namespace velmora {

using QdbExtended = std::array<uint8_t, 10>;

long double qdbDecodeExtended(const QdbExtended& bytes);
QdbExtended qdbEncodeExtended(long double value);

// The general number format: up to `digits` significant digits, trailing zeros dropped,
// fixed notation from 0.00001 up to `digits` whole digits and scientific ("1.5E20",
// "1E-7") beyond; the locale's decimal point; "NAN", "INF" and "-INF".
std::string qdbFormatGeneral(long double value, int digits = 15);
// Fixed notation with `decimals` digits after the locale's decimal point.
std::string qdbFormatFixed(long double value, int decimals);

}  // namespace velmora
