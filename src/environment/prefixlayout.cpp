// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment/prefixlayout.h"

#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace velmora::platform {

namespace {

using Values = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// One key block: "[Key\\Path] seconds", its "#time=" (100 ns since 1601, in hex) and values.
std::string keyBlock(std::string_view key, int64_t now, Values values) {
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
    char time[32];
    std::snprintf(time, sizeof time, "%llx",
                  static_cast<unsigned long long>((now + kSecondsFrom1601To1970) * 10000000));
    std::string block = "\n[";
    for (char c : key) {
        block.push_back(c);
        if (c == '\\') block.push_back('\\');
    }
    block += "] " + std::to_string(now) + "\n#time=" + time + "\n";
    for (const auto& [name, value] : values) {
        block += "\"" + std::string(name) + "\"=\"" + std::string(value) + "\"\n";
    }
    return block;
}

// The header, a blank line and the architecture line, as Wine writes them; every key block
// then begins with its own blank line.
std::string header(std::string_view relativeTo) {
    return "WINE REGISTRY Version 2\n;; All keys relative to " + std::string(relativeTo) + "\n\n" +
           architectureLine(hostArchitecture());
}

}  // namespace

std::string_view hostArchitecture() {
    return sizeof(void*) == 8 ? "win64" : "win32";
}

std::string architectureLine(std::string_view architecture) {
    return "#arch=" + std::string(architecture) + "\n";
}

std::string defaultWinIni() {
    return "[windows]\r\nload=\r\nrun=\r\n";
}

std::string defaultSystemIni() {
    return "[boot]\r\nshell=explorer.exe\r\n";
}

// Keys in the order Wine writes them: sorted ignoring case.
std::string defaultSystemReg(int64_t now) {
    return header("REGISTRY\\\\Machine") +
           keyBlock("Software\\Microsoft\\Windows\\CurrentVersion", now, {}) +
           keyBlock("Software\\Microsoft\\Windows\\CurrentVersion\\Run", now, {}) +
           keyBlock("Software\\Microsoft\\Windows NT\\CurrentVersion", now,
                    {{"CSDVersion", "Service Pack 1"},
                     {"CurrentBuildNumber", "7601"},
                     {"CurrentVersion", "6.1"},
                     {"RegisteredOrganization", ""},
                     {"RegisteredOwner", ""}});
}

std::string defaultUserReg(int64_t now) {
    return header("REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000") +
           keyBlock("Software\\Microsoft\\Windows\\CurrentVersion\\Run", now, {}) +
           keyBlock("Software\\Wine", now, {{"Version", "win7"}});
}

}  // namespace velmora::platform
