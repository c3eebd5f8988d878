#pragma once
// Trimming the session log at shutdown: the oldest lines go until the rest is below the limit.

#include <functional>
#include <string>
#include <vector>

namespace velmora {

// Drops lines from the front while the sum of the line lengths is at least `limit`.
// `progress` receives each dropped line's length. Returns the number of lines dropped.
size_t trimLines(std::vector<std::string>& lines, long long limit,
                 const std::function<void(size_t)>& progress = {});

}  // namespace velmora
