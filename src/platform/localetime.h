// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Dates and times in the user's locale: the short date and the long time of the locale that
// the program chose with setlocale(LC_ALL, "").

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform {

// The locale's date format (nl_langinfo(D_FMT)) applied to `tm`.
std::string formatShortDate(const std::tm& tm);
// The locale's time format (nl_langinfo(T_FMT)) applied to `tm`.
std::string formatLongTime(const std::tm& tm);

// The format "c": the short date, followed by one blank and the long time when the hour,
// minute or second is not zero.
std::string formatDateTimeC(const std::tm& tm);

// A day count since 1899-12-30 formatted with `format`: "c" as above, anything else as an
// strftime pattern. nullopt when the value is no date of the years 1 to 9999.
std::optional<std::string> formatOleDate(double value, std::string_view format = "c");

}  // namespace velmora::platform
