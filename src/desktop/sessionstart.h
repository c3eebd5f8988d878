// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The guard's start with the user's desktop session: the systemd user unit
// velmora-guard.service, enabled and started (or disabled and stopped) through systemctl, or,
// where systemd cannot take it, an XDG autostart entry. Both live under $XDG_CONFIG_HOME
// (~/.config when unset).

#include <filesystem>
#include <string>

namespace velmora::desktop {

inline constexpr const char* kGuardUnit = "velmora-guard.service";

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::filesystem::path configHome();
// The autostart entry written where systemd cannot start the guard.
std::filesystem::path guardAutostartEntry();

// Whether the guard is set to start with the session: the unit enabled or the entry there.
bool guardStartsWithSession();

// The guard program: velmora-guard beside the running program, else the one on the PATH
// (empty when there is none).
std::filesystem::path guardProgram();

// On: the guard of the prefix at `prefixRoot` starts with every session from now on and
// runs now. Off: neither, and a guard running on the prefix is stopped. False with the
// reason in `error` when that could not be done.
bool setGuardStartsWithSession(bool on, const std::filesystem::path& prefixRoot,
                               std::string* error = nullptr);

}  // namespace velmora::desktop
