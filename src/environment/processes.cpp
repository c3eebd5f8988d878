// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment/processes.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>

#include "environment/paths.h"

namespace velmora::platform {

namespace {

namespace fs = std::filesystem;

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

std::vector<int> processIds() {
    std::vector<int> pids;
    DIR* proc = ::opendir("/proc");
    if (!proc) return pids;
    while (const dirent* entry = ::readdir(proc)) {
        std::string_view name(entry->d_name);
        int pid = 0;
        auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (ec == std::errc() && end == name.data() + name.size() && pid > 0) pids.push_back(pid);
    }
    ::closedir(proc);
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::string procFile(int pid, const char* name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

std::string firstArgument(int pid) {
    std::ifstream in(procFile(pid, "cmdline"), std::ios::binary);
    std::string arg;
    std::getline(in, arg, '\0');
    return arg;
}

// "C:\windows\system32\ping.exe": how Wine shows a program in its first argument.
bool looksLikeWindowsPath(std::string_view text) {
    return text.size() > 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
           text[2] == '\\';
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(separator, pos);
        if (end == std::string_view::npos) end = text.size();
        if (end > pos) parts.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

// The file name of one /proc/PID/maps line; empty for anonymous and special mappings.
std::string_view mappedFile(std::string_view line) {
    // address perms offset device inode, then the name (which may hold blanks).
    size_t pos = 0;
    for (int field = 0; field < 5; ++field) {
        pos = line.find_first_not_of(' ', pos);
        if (pos == std::string_view::npos) return {};
        pos = line.find(' ', pos);
        if (pos == std::string_view::npos) return {};
    }
    pos = line.find_first_not_of(' ', pos);
    if (pos == std::string_view::npos || line[pos] != '/') return {};
    return line.substr(pos);
}

// How many trailing components of `host` equal those of the Windows path, ignoring case.
size_t matchingTail(const std::vector<std::string_view>& host,
                    const std::vector<std::string_view>& windows) {
    size_t n = 0;
    while (n < host.size() && n < windows.size() &&
           equalsIgnoringCase(host[host.size() - 1 - n], windows[windows.size() - 1 - n]))
        ++n;
    return n;
}

// The mapping of the Wine program's file: the whole path below the drive matching wins;
// else the first mapping whose file name matches.
std::optional<std::string> wineProgramFile(int pid, std::string_view winPath) {
    auto windows = split(winPath.substr(3), '\\');
    if (windows.empty()) return std::nullopt;
    std::ifstream in(procFile(pid, "maps"));
    std::optional<std::string> byName;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view file = mappedFile(line);
        if (file.empty()) continue;
        size_t tail = matchingTail(split(file, '/'), windows);
        if (tail == windows.size()) return std::string(file);
        if (tail > 0 && !byName) byName = std::string(file);
    }
    return byName;
}

// /proc/PID/exe. A program whose file was deleted keeps its content reachable through the
// link itself, so that path is given instead of a name that no longer holds it.
std::optional<std::string> nativeProgramFile(int pid) {
    std::string link = procFile(pid, "exe");
    char target[4096];
    ssize_t size = ::readlink(link.c_str(), target, sizeof target);
    if (size <= 0 || static_cast<size_t>(size) >= sizeof target) return std::nullopt;
    struct stat st {};
    if (::stat(link.c_str(), &st) == 0 && st.st_nlink == 0) return link;
    return std::string(target, static_cast<size_t>(size));
}

// One entry of a process's environment; nullopt when it has none or it cannot be read.
std::optional<std::string> environmentOf(int pid, std::string_view name) {
    std::ifstream in(procFile(pid, "environ"), std::ios::binary);
    std::string entry;
    while (std::getline(in, entry, '\0')) {
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
            entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    }
    return std::nullopt;
}

// The prefix a Wine process runs in: WINEPREFIX (a relative one from its working folder),
// else ~/.wine, as Wine chooses it.
std::optional<fs::path> winePrefixOf(int pid) {
    if (auto chosen = environmentOf(pid, "WINEPREFIX"); chosen && !chosen->empty()) {
        fs::path folder(*chosen);
        return folder.is_absolute() ? folder : fs::path(procFile(pid, "cwd")) / folder;
    }
    if (auto home = environmentOf(pid, "HOME"); home && !home->empty())
        return fs::path(*home) / ".wine";
    return std::nullopt;
}

bool sameFolder(const fs::path& a, const fs::path& b) {
    struct stat x {
    }, y{};
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

// The Windows path of `prefix` a Wine process started as `winPath` is known by; empty when it
// cannot be told.
std::string wineProgramName(const Prefix& prefix, int pid, const std::string& winPath) {
    std::optional<fs::path> own = winePrefixOf(pid);
    if (!own) return {};
    if (sameFolder(*own, prefix.root())) return hostPath(prefix, winPath) ? winPath : "";
    // Another prefix: the file its path names there, as our drives reach it.
    std::optional<fs::path> host = hostPath(Prefix(*own), winPath);
    std::error_code ec;
    if (!host || !fs::is_regular_file(*host, ec)) return {};
    return windowsPath(prefix, *host).value_or(std::string());
}

ProcessInfo describe(const Prefix& prefix, int pid) {
    ProcessInfo info{pid, {}, {}};
    std::string first = firstArgument(pid);
    if (looksLikeWindowsPath(first)) {
        if (auto host = wineProgramFile(pid, first)) {
            info.runningFile = windowsPath(prefix, *host).value_or(std::string());
            info.exeFile = wineProgramName(prefix, pid, first);
            if (info.exeFile.empty()) info.exeFile = info.runningFile;
            return info;
        }
        // No mapping found: a process may only pretend to be a Windows program.
    }
    if (auto host = nativeProgramFile(pid))
        info.exeFile = info.runningFile = windowsPath(prefix, *host).value_or(std::string());
    return info;
}

int64_t nowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits until the pidfd says the process ended; EINTR does not cut the wait short.
int waitForExit(int pidfd, int timeoutMs) {
    int64_t deadline = nowMs() + std::max(timeoutMs, 0);
    while (true) {
        pollfd entry{pidfd, POLLIN, 0};
        int left = static_cast<int>(std::max<int64_t>(deadline - nowMs(), 0));
        int rc = ::poll(&entry, 1, left);
        if (rc > 0) return 0;
        if (rc == 0) return ETIMEDOUT;
        if (errno != EINTR) return errno;
    }
}

}  // namespace

std::vector<ProcessInfo> listProcesses(const Prefix& prefix) {
    std::vector<ProcessInfo> list;
    for (int pid : processIds()) {
        // Gone since the listing: not a running process any more.
        if (::access(procFile(pid, "").c_str(), F_OK) != 0) continue;
        list.push_back(describe(prefix, pid));
    }
    return list;
}

int askProcessToClose(int pid, int timeoutMs) {
    if (pid <= 0) return ESRCH;
    // Ending ourselves would end the scan that asked.
    if (pid == ::getpid()) return EPERM;
    // A pidfd names this very process, so a recycled pid can never receive the signal.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) return errno;
    int result = 0;
    if (::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0) != 0)
        result = errno;
    else
        result = waitForExit(pidfd, timeoutMs);
    ::close(pidfd);
    return result;
}

}  // namespace velmora::platform
