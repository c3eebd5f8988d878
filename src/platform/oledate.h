// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Date-time values counted in days since 1899-12-30, the fraction being the time of day.
// A negative value's whole part is the day and its fraction, taken positive, the time.

#include <ctime>
#include <optional>

namespace velmora::platform {

// Whole days from 0001-01-01 to 9999-12-31 inclusive.
inline constexpr double kOleDateMin = -693593.0;
inline constexpr double kOleDateMax = 2958466.0;  // exclusive: the day after 9999-12-31

// The broken-down time of a value, rounded to whole milliseconds and then cut to seconds;
// nullopt for NaN, infinities and values outside the years 1 to 9999.
std::optional<std::tm> oleDateToTm(double value);

// The value of a date (year 1 to 9999) and a time; nullopt for an impossible date or time.
std::optional<double> oleDateFromParts(int year, int month, int day, int hour = 0, int minute = 0,
                                       int second = 0);

}  // namespace velmora::platform
