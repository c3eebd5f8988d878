// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Trimming the session log at shutdown: the oldest lines go until the rest is below the limit.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "settings/options.h"

namespace velmora {

// Drops lines from the front while the sum of the line lengths is at least `limit`.
// `progress` receives each dropped line's length. Returns the number of lines dropped.
size_t trimLines(std::vector<std::string>& lines, long long limit,
                 const std::function<void(size_t)>& progress = {});

// Trims the log file (host path) to the limit `log` sets, under an exclusive lock. Gives the
// shutdown bar's maximum and the length of each dropped line; false when the file could not
// be read or replaced, which leaves it as it is.
bool trimLogFile(const std::filesystem::path& file, const logoptionsrec& log,
                 long long& progressMax, std::vector<size_t>& steps);

}  // namespace velmora
