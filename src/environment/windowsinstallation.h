// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Windows installation on a mounted partition, looked after from Linux while its Windows is
// not running: where its folders and hives are, whose profile is HKCU, and whether it may be
// changed at all.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::platform {

struct WindowsInstallation {
    std::filesystem::path root;  // the partition's root: drive C:
    std::string windowsName;     // "Windows" as the partition spells it
    std::string systemName;      // "System32" as the partition spells it
    std::filesystem::path software;
    std::filesystem::path system;
    std::vector<std::string> users;  // profiles holding an NTUSER.DAT
    std::string user;                // the chosen one; empty when there is none
    std::optional<std::filesystem::path> userHive;
    // Not empty: nothing on the partition may be changed. `readOnlyReason` says why, as a
    // clause ("the partition is mounted read-only"), `readOnlySolution` what to do.
    std::string readOnlyReason;
    std::string readOnlySolution;

    std::string windowsDirectory() const { return "C:\\" + windowsName; }
    std::string systemDirectory() const { return windowsDirectory() + "\\" + systemName; }
};

struct FoundInstallation {
    std::optional<WindowsInstallation> installation;
    std::string error;  // why there is none: not a Windows root, no such user, several users
    // With several users and none chosen: the profiles to choose from.
    std::vector<std::string> users;
};

// Looks at `root`: Windows\System32\config\SOFTWARE and SYSTEM must be there as regular files
// (every name found ignoring case). HKCU is `user`'s NTUSER.DAT under Users\ (or Documents and
// Settings\); without `user`, the only profile that has one, and an error listing them when
// there are several. The template and shared profiles (Default, Public, ...) are no choice
// unless named.
FoundInstallation findWindowsInstallation(const std::filesystem::path& root,
                                          const std::optional<std::string>& user);

// Why the partition must not be changed, if so: mounted read-only, or Windows hibernated (or
// shut down with fast start-up: hiberfil.sys begins with a hibernation image's signature),
// whose memory image would overwrite every change when it resumes.
void checkChangeable(WindowsInstallation& installation);

// The name of `name` in `folder` as the folder spells it, compared ignoring ASCII case (an
// exact match first, else the smallest by bytes); nullopt when there is none.
std::optional<std::string> findEntryIgnoringCase(const std::filesystem::path& folder,
                                                 const std::string& name);

}  // namespace velmora::platform
