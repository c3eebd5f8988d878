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
    // O_APPEND keeps whole lines in order even when another program appends too.
    const int fd = ::open(host->c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) return;
    const std::string data = line + "\r\n";
    platform::writeAll(fd, data.data(), data.size());
    ::close(fd);
}

}  // namespace velmora
