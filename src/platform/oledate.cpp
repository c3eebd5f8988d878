// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/oledate.h"

#include <cmath>
#include <cstdint>

namespace velmora::platform {

namespace {

constexpr int64_t kMsPerDay = 86'400'000;
constexpr int64_t kDaysTo1970 = 25'569;  // 1899-12-30 to 1970-01-01

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counting years from March puts the leap day at the end of a year, so January and February
    // belong to the year before.
    y -= m <= 2;
    // Each 400-year era has 146097 days; subtracting 399 makes the division round negative years
    // down instead of toward zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of a year that starts on March 1: (153 * month + 2) / 5 gives the days before each month
    // of such a year.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01, so that date gives 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // This is the inverse of daysFromCivil, counting from 0000-03-01; z = 0 comes out as
    // 1970-01-01.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool isLeap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::optional<std::tm> oleDateToTm(double value) {
    // Truncation toward zero maps values just below kOleDateMin onto it: -693593.5 is day -693593
    // (0001-01-01) at 12:00, so only values at or below kOleDateMin - 1 are refused.
    if (!std::isfinite(value) || value <= kOleDateMin - 1.0 || value >= kOleDateMax) {
        return std::nullopt;
    }
    double whole = std::trunc(value);
    auto day = static_cast<int64_t>(whole);
    // The fraction is taken positive, so -1.25 is day -1 (1899-12-29) at 06:00.
    auto ms = static_cast<int64_t>(std::llround(std::fabs(value - whole) * kMsPerDay));
    // Rounding can reach a whole day (0.9999999 rounds to 86400000 ms), which moves the value to
    // 00:00 of the next day number.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        ++day;
    }
    int64_t unixDays = day - kDaysTo1970;
    int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(unixDays, y, m, d);
    // The carry can move the last allowed day into year 10000, which this check turns away.
    if (y < 1 || y > 9999) return std::nullopt;
    std::tm tm{};
    tm.tm_year = static_cast<int>(y - 1900);
    tm.tm_mon = static_cast<int>(m) - 1;
    tm.tm_mday = static_cast<int>(d);
    tm.tm_hour = static_cast<int>(ms / 3'600'000);
    tm.tm_min = static_cast<int>(ms / 60'000 % 60);
    tm.tm_sec = static_cast<int>(ms / 1000 % 60);
    // In C++ the remainder of a negative count is negative; adding 11 (7 plus Thursday's 4) keeps
    // it positive: day -1 gives 10 % 7 = 3, a Wednesday.
    tm.tm_wday = static_cast<int>(((unixDays % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    tm.tm_yday = static_cast<int>(unixDays - daysFromCivil(y, 1, 1));
    // -1 leaves daylight saving time unknown to whatever reads the tm.
    tm.tm_isdst = -1;
    return tm;
}

std::optional<double> oleDateFromParts(int year, int month, int day, int hour, int minute,
                                       int second) {
    // daysInMonth turns away dates like 1900-02-29 in years that are not leap years.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        static_cast<unsigned>(day) > daysInMonth(year, static_cast<unsigned>(month)) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    auto days = static_cast<double>(
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        kDaysTo1970);
    double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Days before 1899-12-30 hold the time as a positive fraction taken away from the day, so
    // 1899-12-29 06:00 becomes -1 - 0.25 = -1.25, which oleDateToTm reads back as that same time.
    return days < 0 ? days - time : days + time;
}

}  // namespace velmora::platform
