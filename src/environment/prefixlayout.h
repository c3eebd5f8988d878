// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files a new prefix starts with.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::platform {

std::string defaultWinIni();
std::string defaultSystemIni();
// The architecture Wine gives a new prefix on this host, as its registry files say it after
// "#arch=": "win64" for a 64-bit build, "win32" for a 32-bit one. Wine refuses to start in a
// prefix whose line names another architecture, and takes a file without the line for a
// 32-bit one.
std::string_view hostArchitecture();
// The line Wine writes below the header of each registry file: "#arch=win64".
std::string architectureLine(std::string_view architecture);
// Registry files in Wine's text format, stamped with `now` (seconds since 1970).
std::string defaultSystemReg(int64_t now);
std::string defaultUserReg(int64_t now);

}  // namespace velmora::platform
