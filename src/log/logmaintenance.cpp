#include "log/logmaintenance.h"

#include <fcntl.h>

#include <numeric>

#include "app/program.h"
#include "platform/atomicfile.h"
#include "platform/files.h"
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
        // and the session's last line says why the log was not trimmed. The exclusive lock
        // holds back the lines other sessions append until the new file is in place; it is
        // let go before the window shows the progress or this session logs again.
        long long progressMax = 0;
        std::vector<size_t> steps;
        const bool trimmed = [&] {
            const platform::UniqueFd held(::open(host->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            if (held.valid()) platform::lockDescriptor(held.get(), true);
            const auto text = platform::readWholeFile(*host);
            if (!text) return false;
            std::vector<std::string> lines = platform::splitLines(*text);
            long long total = 0;
            for (const std::string& line : lines) total += static_cast<long long>(line.size());
            const long long limit = static_cast<long long>(log.restrictk) * 1024;
            progressMax = total - limit < 0 ? limit - total : total - limit;
            trimLines(lines, limit, [&steps](size_t length) { steps.push_back(length); });
            return platform::writeFileAtomically(*host, platform::joinLines(lines));
        }();
        ui_.shutdownProgressMax(progressMax);
        for (const size_t length : steps) ui_.shutdownProgressStep(length);
        if (!trimmed) WriteLog("Could not trim the log file " + log.filename);
    }
    ui_.closeShutdown();
}

}  // namespace velmora
