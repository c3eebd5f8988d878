// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/systeminfo.h"

#include <cstdio>

#include "environment/prefix.h"
#include "platform/system.h"
#include "registry/windowsversion.h"

namespace velmora {

namespace {

// The longest names the system's fixed buffers hold, less their terminating NUL.
constexpr size_t kComputerNameChars = 15;
constexpr size_t kUserNameChars = 49;

}  // namespace

// Takes the host's computer and user name from the platform calls and passes them to the
// constructor below.
TSystemInfo::TSystemInfo(platform::Registry& registry)
    : TSystemInfo(registry, platform::computerName(), platform::userName()) {}

// Longer names are cut to their first 15 or 49 characters. Shorter and empty names are kept whole.
TSystemInfo::TSystemInfo(platform::Registry& registry, const std::string& hostName,
                         const std::string& loginName)
    : computerName_(hostName.substr(0, kComputerNameChars)),
      userName_(loginName.substr(0, kUserNameChars)),
      winDir_(platform::kWindowsDirectory),
      sysDir_(platform::kSystemDirectory) {
    // When no version is found, osPlatformId_ stays 0, so readOwner picks no key and the owner and
    // company stay empty.
    readVersion(registry);
    readOwner(registry);  // last: the key depends on the platform
}

std::string TSystemInfo::platformText(uint32_t platformId, uint32_t minor) {
    switch (platformId) {
        case 0:
            return "Windows 3.1";
        case 1:
            // Platform 1 with minor 10 gives Windows 98; any other minor gives Windows 95.
            return minor == 10 ? "Windows 98" : "Windows 95";
        case 2:
            return minor == 0 ? "Windows2000" : "Windows NT";
        default:
            // An unknown platform identifier gives empty text.
            return std::string();
    }
}

void TSystemInfo::readVersion(platform::Registry& registry) {
    auto version = platform::getVersion(registry);
    if (!version) return;
    char text[128];
    // Only the low 16 bits of the build count. Major 5, minor 1, build 0x0A280A28 and csdVersion
    // "Service Pack 3" give "5.1 (2600.Service Pack 3)", since 0x0A28 is 2600.
    std::snprintf(text, sizeof text, "%d.%d (%d.", static_cast<int>(version->major),
                  static_cast<int>(version->minor), static_cast<int>(version->build & 0xFFFF));
    osVersion_ = std::string(text) + version->csdVersion + ")";
    osPlatformId_ = static_cast<int32_t>(version->platformId);
    osPlatform_ = platformText(version->platformId, version->minor);
}

void TSystemInfo::readOwner(platform::Registry& registry) {
    const char* key = nullptr;
    if (osPlatformId_ == 1) key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    if (osPlatformId_ == 2) key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    // Only platforms 1 and 2 have a key, and only a key that exists is read; otherwise both fields
    // keep empty text.
    if (!key || !registry.keyExists(platform::RegRoot::LocalMachine, key)) return;
    using platform::RegRoot;
    // A missing value gives empty text.
    regOwner_ = registry.readString(RegRoot::LocalMachine, key, "RegisteredOwner").value_or("");
    regCompany_ =
        registry.readString(RegRoot::LocalMachine, key, "RegisteredOrganization").value_or("");
}

}  // namespace velmora
