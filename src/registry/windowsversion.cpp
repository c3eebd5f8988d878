// SPDX-License-Identifier: GPL-3.0-or-later
#include "registry/windowsversion.h"

#include <cctype>
#include <charconv>
#include <string_view>

#include "registry/registry.h"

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

}  // namespace velmora::platform
