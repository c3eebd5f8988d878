#include "log/logmaintenance.h"

#include <numeric>

#include "app/program.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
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

void Program::FormCloseQuery() {
    ui_.showShutdown(!options.quiet);
    ui_.processMessages();
    const logoptionsrec& log = options.logoptions;
    const auto host = platform::hostPath(prefix(), log.filename);
    std::error_code ec;
    if (log.restrict && host && std::filesystem::exists(*host, ec)) {
        // A log that cannot be read or replaced is left as it is; the program still closes,
        // and the session's last line says why the log was not trimmed.
        const auto text = platform::readWholeFile(*host);
        bool trimmed = false;
        if (text) {
            std::vector<std::string> lines = platform::splitLines(*text);
            long long total = 0;
            for (const std::string& line : lines) total += static_cast<long long>(line.size());
            const long long limit = static_cast<long long>(log.restrictk) * 1024;
            ui_.shutdownProgressMax(total - limit < 0 ? limit - total : total - limit);
            trimLines(lines, limit, [this](size_t length) { ui_.shutdownProgressStep(length); });
            trimmed = platform::writeFileAtomically(*host, platform::joinLines(lines));
        }
        if (!trimmed) WriteLog("Could not trim the log file " + log.filename);
    }
    ui_.closeShutdown();
}

}  // namespace velmora
