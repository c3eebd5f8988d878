#include "platform/system.h"

#include <pwd.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/registry.h"

namespace velmora::platform {

namespace {

constexpr const char* kNtVersionKey = "Software\\Microsoft\\Windows NT\\CurrentVersion";

std::string lowerAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<VersionInfo> windows9xVersion(std::string_view name) {
    if (name == "win95") return VersionInfo{4, 0, 950, 1, ""};
    if (name == "win98") return VersionInfo{4, 10, 2222, 1, ""};
    if (name == "winme") return VersionInfo{4, 90, 3000, 1, ""};
    return std::nullopt;
}

// "6.1" into major and minor; nothing else may follow.
bool parseVersion(std::string_view text, uint32_t& major, uint32_t& minor) {
    const char* end = text.data() + text.size();
    auto first = std::from_chars(text.data(), end, major);
    if (first.ec != std::errc() || first.ptr == end || *first.ptr != '.') return false;
    auto second = std::from_chars(first.ptr + 1, end, minor);
    return second.ec == std::errc() && second.ptr == end;
}

uint32_t parseBuild(const std::optional<std::string>& text) {
    uint32_t build = 0;
    if (text) std::from_chars(text->data(), text->data() + text->size(), build);
    return build;
}

}  // namespace

std::optional<VersionInfo> getVersion(Registry& registry) {
    if (auto wine = registry.readString(RegRoot::CurrentUser, "Software\\Wine", "Version")) {
        if (auto old = windows9xVersion(lowerAscii(*wine))) return old;
    }
    VersionInfo info{6, 1, 7601, 2, "Service Pack 1"};
    auto version = registry.readString(RegRoot::LocalMachine, kNtVersionKey, "CurrentVersion");
    uint32_t major = 0;
    uint32_t minor = 0;
    // A prefix that keeps no (readable) version reads as Wine's default. A kept version is
    // taken as it is: no service pack when it names none, rather than a made-up one.
    if (!version || !parseVersion(*version, major, minor)) return info;
    info.major = major;
    info.minor = minor;
    info.build =
        parseBuild(registry.readString(RegRoot::LocalMachine, kNtVersionKey, "CurrentBuildNumber"));
    // The version record holds at most 127 characters of it.
    info.csdVersion = registry.readString(RegRoot::LocalMachine, kNtVersionKey, "CSDVersion")
                          .value_or("")
                          .substr(0, 127);
    return info;
}

std::string computerName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return std::string();
    return std::string(name);
}

std::string userName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        return std::string(found->pw_name);
    for (const char* variable : {"USER", "LOGNAME"}) {
        if (const char* value = std::getenv(variable); value && *value) return std::string(value);
    }
    return std::string();
}

uint32_t SystemClock::tickCount() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps like GetTickCount
}

void sleepMs(unsigned ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

unsigned usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace velmora::platform
