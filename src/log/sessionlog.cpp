#include "log/sessionlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "platform/files.h"
#include "platform/localetime.h"
#include "platform/paths.h"

namespace velmora {

SessionLog::SessionLog(const platform::Prefix& prefix,
                       std::function<const logoptionsrec&()> settings,
                       std::function<void(const std::string&)> echo)
    : prefix_(prefix), settings_(std::move(settings)), echo_(std::move(echo)) {}

std::string logTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return "[" + platform::formatShortDate(local) + " " + platform::formatLongTime(local) + "] ";
}

void SessionLog::WriteLog(const std::string& text) {
    const logoptionsrec& settings = settings_();
    if (!settings.log) return;
    const std::string line = logTimestamp() + text;
    if (echo_) echo_(line);

    const auto host = platform::hostPath(prefix_, settings.filename);
    if (!host) return;
    // O_APPEND keeps whole lines in order even when another program appends too. Trimming
    // replaces the log under an exclusive lock on it: a line waits for that, and goes to the
    // new file when the one it opened was replaced meanwhile (each retry follows a finished
    // trim, so only a run of trims makes many; past the bound the line goes out anyway).
    const std::string data = line + "\r\n";
    for (int attempt = 1;; ++attempt) {
        const platform::UniqueFd fd(
            ::open(host->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                   0644));
        if (!fd.valid()) return;
        if (attempt < 100 && platform::lockDescriptor(fd.get(), false) &&
            !platform::stillNamedBy(fd.get(), *host))
            continue;
        platform::writeAll(fd.get(), data.data(), data.size());
        return;
    }
}

}  // namespace velmora
