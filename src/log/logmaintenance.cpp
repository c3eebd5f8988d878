// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/logmaintenance.h"

#include <fcntl.h>

#include <numeric>

#include "environment/paths.h"
#include "platform/atomicfile.h"
#include "platform/files.h"
#include "platform/textlines.h"

namespace velmora {

size_t trimLines(std::vector<std::string>& lines, long long limit,
                 const std::function<void(size_t)>& progress) {
    long long total = 0;
    for (const std::string& line : lines) total += static_cast<long long>(line.size());
    size_t dropped = 0;
    while (total >= limit && dropped < lines.size()) {
        const size_t length = lines[dropped].size();
        if (progress) progress(length);
        total -= static_cast<long long>(length);
        ++dropped;
    }
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(dropped));
    return dropped;
}

bool trimLogFile(const std::filesystem::path& file, const logoptionsrec& log,
                 long long& progressMax, std::vector<size_t>& steps) {
    // The exclusive lock holds back the lines other sessions append until the new file is in
    // place; it is let go before the caller shows the progress or logs again.
    const platform::UniqueFd held(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (held.valid()) platform::lockDescriptor(held.get(), true);
    const auto text = platform::readWholeFile(file);
    if (!text) return false;
    std::vector<std::string> lines = platform::splitLines(*text);
    long long total = 0;
    for (const std::string& line : lines) total += static_cast<long long>(line.size());
    const long long limit = static_cast<long long>(log.restrictk) * 1024;
    progressMax = total - limit < 0 ? limit - total : total - limit;
    trimLines(lines, limit, [&steps](size_t length) { steps.push_back(length); });
    return platform::writeFileAtomically(file, platform::joinLines(lines));
}

}  // namespace velmora
