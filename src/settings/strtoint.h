// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a whole number as the run-time's StrToInt does: leading blanks, an optional sign,
// decimal digits, or "$" / "0x" and hexadecimal digits; nothing after them.

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

std::optional<int32_t> strToInt(const std::string& text);

}  // namespace velmora
