// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/localetime.h"

#include <langinfo.h>

#include <array>

#include "platform/oledate.h"

namespace velmora::platform {

namespace {

std::string strftimeText(const char* format, const std::tm& tm) {
    // An empty pattern gives an empty text without calling strftime.
    if (format == nullptr || *format == '\0') return {};
    std::array<char, 512> buffer{};
    // strftime returns 0 when the result does not fit in the 512 bytes, so an overlong result
    // comes back empty rather than cut short.
    size_t n = std::strftime(buffer.data(), buffer.size(), format, &tm);
    return std::string(buffer.data(), n);
}

}  // namespace

std::string formatShortDate(const std::tm& tm) {
    return strftimeText(nl_langinfo(D_FMT), tm);
}

std::string formatLongTime(const std::tm& tm) {
    return strftimeText(nl_langinfo(T_FMT), tm);
}

std::string formatDateTimeC(const std::tm& tm) {
    std::string text = formatShortDate(tm);
    // Midnight shows as the date alone: 0.0, which is 1899-12-30 00:00, prints only the short
    // date.
    if (tm.tm_hour != 0 || tm.tm_min != 0 || tm.tm_sec != 0) text += " " + formatLongTime(tm);
    return text;
}

std::optional<std::string> formatOleDate(double value, std::string_view format) {
    std::optional<std::tm> tm = oleDateToTm(value);
    if (!tm) return std::nullopt;
    if (format == "c") return formatDateTimeC(*tm);
    // A string_view need not end in a null character, so the pattern is copied into a string
    // before strftime reads it.
    return strftimeText(std::string(format).c_str(), *tm);
}

}  // namespace velmora::platform
