// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows version the prefix says it is.

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::platform {

class Registry;

struct VersionInfo {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t platformId = 0;  // 1: Windows 95/98/ME, 2: NT family
    std::string csdVersion;
};

// GetVersionEx as the prefix's registry says: HKCU\Software\Wine "Version" win95, win98 or
// winme (any case) gives platform 1 with 4.0.950, 4.10.2222 or 4.90.3000; otherwise platform
// 2 with CurrentVersion, CurrentBuildNumber and CSDVersion of HKLM\Software\Microsoft\Windows
// NT\CurrentVersion. Without a readable "major.minor" CurrentVersion all three are Wine's
// defaults (6.1, 7601, "Service Pack 1"); with one, a missing build reads 0 and a missing
// CSDVersion empty. Always a value today: nullopt stays for a version that cannot be told.
std::optional<VersionInfo> getVersion(Registry& registry);

}  // namespace velmora::platform
