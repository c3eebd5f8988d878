#pragma once
// The files a new prefix starts with.

#include <cstdint>
#include <string>

namespace velmora::platform {

std::string defaultWinIni();
std::string defaultSystemIni();
// Registry files in Wine's text format, stamped with `now` (seconds since 1970).
std::string defaultSystemReg(int64_t now);
std::string defaultUserReg(int64_t now);

}  // namespace velmora::platform
