#pragma once
// Hard limits and fixed lists that guard against damaged or hostile input, in one place.

#include <array>
#include <string_view>

namespace velmora::limits {

// Registry keys that every Windows needs, below the root of the registry file that holds
// them (HKLM and HKCU alike; HKEY_CLASSES_ROOT is Software\Classes). The trojan database has
// no checksum: one damaged byte can shorten a cleaner's key to one of these, and removing it
// would wipe start-up entries, file associations or the whole hive. A cleaner that removes
// one of these keys, or an ancestor of one, is refused when the database is loaded.
inline constexpr std::array<std::string_view, 32> kProtectedRegistryKeys = {
    "Software\\Microsoft",
    "Software\\Microsoft\\Windows",
    "Software\\Microsoft\\Windows\\CurrentVersion",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Policies",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows",
    "Software\\Classes\\exefile\\shell\\open\\command",
    "Software\\Classes\\comfile\\shell\\open\\command",
    "Software\\Classes\\batfile\\shell\\open\\command",
    "Software\\Classes\\piffile\\shell\\open\\command",
    "Software\\Classes\\txtfile\\shell\\open\\command",
    "Software\\Classes\\.exe",
    "Software\\Classes\\.com",
    "Software\\Classes\\.bat",
    "Software\\Classes\\.pif",
    "Software\\Classes\\.txt",
    "Software\\Classes\\CLSID",
    "Software\\Classes\\Interface",
    "Software\\Classes\\TypeLib",
    "Software\\Wine",
    "System\\CurrentControlSet\\Control\\Session Manager",
    "System\\CurrentControlSet\\Services",
    "System\\CurrentControlSet\\Hardware Profiles\\Current",
    "System\\CurrentControlSet\\Enum",
    "Control Panel\\Desktop",
    "Environment",
};

}  // namespace velmora::limits
