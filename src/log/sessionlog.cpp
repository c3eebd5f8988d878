// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/sessionlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "environment/paths.h"
#include "log/logtext.h"
#include "platform/files.h"
#include "platform/localetime.h"
#include "platform/ownership.h"

namespace velmora {

namespace {

// The log is appended to, never followed through a link: a root run must not append to a
// file that a planted link points at. A log made here takes its folder's owner.
int openForAppend(const std::filesystem::path& host) {
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    int fd = ::open(host.c_str(), kFlags);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::open(host.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
        platform::adoptFolderOwner(fd, host);
    } else if (errno == EEXIST) {
        fd = ::open(host.c_str(), kFlags);  // made by another program meanwhile
    }
    return fd;
}

std::string openFailure(int error) {
    return error == ELOOP ? "it is a symbolic link" : std::strerror(error);
}

}  // namespace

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
    const std::string line = logTimestamp() + escapeControls(text);
    if (echo_) echo_(line);

    const auto host = platform::hostPath(prefix_, settings.filename);
    if (!host) return failed(settings.filename, "its drive is not in the prefix");
    // O_APPEND keeps whole lines in order even when another program appends too. Trimming
    // replaces the log under an exclusive lock on it: a line waits for that, and goes to the
    // new file when the one it opened was replaced meanwhile (each retry follows a finished
    // trim, so only a run of trims makes many; past the bound the line goes out anyway).
    const std::string data = line + "\r\n";
    for (int attempt = 1;; ++attempt) {
        const platform::UniqueFd fd(openForAppend(*host));
        if (!fd.valid()) return failed(settings.filename, openFailure(errno));
        if (attempt < 100 && platform::lockDescriptor(fd.get(), false) &&
            !platform::stillNamedBy(fd.get(), *host))
            continue;
        if (!platform::writeAll(fd.get(), data.data(), data.size()))
            failed(settings.filename, std::strerror(errno));
        return;
    }
}

void SessionLog::failed(const std::string& file, const std::string& why) {
    if (reported_ || !unwritable_) return;
    reported_ = true;
    unwritable_("The session log could not be written to " + escapeControls(file) + ": " + why +
                ".");
}

}  // namespace velmora
