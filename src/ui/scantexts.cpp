// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/scantexts.h"

#include <cstdio>

#include "environment/paths.h"

namespace velmora {

namespace {

constexpr size_t kShownMemberName = 27;

}  // namespace

std::string shortenpath(std::string path, size_t limit) {
    const size_t firstSlash = path.find('\\');
    // The head is the first name with its backslash, cut to five characters. With no backslash at
    // all, the head is the path's first five characters and the path stays whole.
    const std::string head =
        (firstSlash == std::string::npos ? path : path.substr(0, firstSlash + 1)).substr(0, 5);
    size_t slash;
    // Leading names, the drive included, are dropped while the rest is over the limit. The last
    // name is never cut. For example, "C:\Program Files\App\bin\tool.exe" at limit 20 loses "C:\"
    // (giving 30 characters) and "Program Files\" (giving 16), and becomes
    // "C:\...\App\bin\tool.exe".
    while ((slash = path.find('\\')) != std::string::npos && path.size() > limit) {
        path.erase(0, slash + 1);
    }
    return head + "...\\" + path;
}

std::string zeropad(long number, size_t width) {
    std::string text = std::to_string(number);
    // zeropad(7, 2) gives "07"; text already at the width or longer is left as it is.
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

std::string shownPath(const std::string& path) {
    return path.size() <= 50 ? path : shortenpath(path, 46);
}

std::string phaseText(ScanPhase phase) {
    switch (phase) {
        case ScanPhase::Memory:
            return "Scanning active memory... one moment";
        case ScanPhase::SystemInformation:
            return "Gathering system information... one moment";
    }
    return {};
}

std::string archiveMemberText(const std::string& archivePath, const std::string& member) {
    // A member longer than 27 characters keeps its last 27 after "...".
    const std::string shown = member.size() > kShownMemberName
                                  ? "..." + member.substr(member.size() - kShownMemberName)
                                  : member;
    return platform::namePart(archivePath) + " -> " + shown;
}

std::string elapsedText(long secs) {
    char text[96];
    std::snprintf(text, sizeof text, "%2ld minute(s) and %s second(s)", secs / 60,
                  zeropad(secs % 60, 2).c_str());
    return text;
}

std::optional<std::string> timeLeftText(const ScanCounts& counts) {
    // The rate is the whole-number mean ratesum / elapsedsecs. There is no estimate when no time
    // has passed or that rate is zero.
    if (counts.elapsedsecs == 0 || counts.ratesum / counts.elapsedsecs <= 0) return std::nullopt;
    const long left = (counts.filecount - counts.scancount) / (counts.ratesum / counts.elapsedsecs);
    // Example: 1000 files, 400 scanned, a ratesum of 200 over 10 s gives a rate of 20 and 30 s
    // left, shown as " 0 minute(s) and 30 second(s) @ 20.0 files/sec". An estimate of exactly 120
    // s gives none.
    if (left % 60 <= 0) return std::nullopt;
    char text[96];
    std::snprintf(text, sizeof text, "%2ld minute(s) and %s second(s) @ %2.1f files/sec", left / 60,
                  zeropad(left % 60, 2).c_str(),
                  static_cast<double>(counts.ratesum) / static_cast<double>(counts.elapsedsecs));
    return text;
}

std::string namedElapsedText(long secs) {
    char text[64];
    std::snprintf(text, sizeof text, "%2ld minutes and %2ld seconds", secs / 60, secs % 60);
    return text;
}

std::string driveStatistics(const ScanCounts& counts) {
    const long s = counts.elapsedsecs;
    char line[128];
    // Below two seconds, the file count itself stands as the rate, in whole files.
    if (s >= 2) {
        std::snprintf(line, sizeof line, "%ld files scanned in %ldm:%lds @ %2.1f files/s",
                      counts.scancount, s / 60, s % 60,
                      static_cast<double>(counts.ratesum) / static_cast<double>(s));
    } else {
        std::snprintf(line, sizeof line, "%ld files scanned in %ldm:%lds @ %ld files/s",
                      counts.scancount, s / 60, s % 60, counts.scancount);
    }
    return line;
}

std::string namedStatistics(const ScanCounts& counts) {
    const long s = counts.elapsedsecs;
    char line[128];
    std::snprintf(line, sizeof line, "%ld files scanned in %ldm:%lds @ %ld files/s",
                  counts.scancount, s / 60, s % 60,
                  s == 0 ? counts.scancount : counts.scancount / s);
    return line;
}

}  // namespace velmora
