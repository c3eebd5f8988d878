// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A session on a Windows installation of a mounted partition instead of a Wine prefix: the
// environment a Program object is made with. The command line (--windows DIR) and the
// windows' "Open Windows installation..." both come here.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "environment/prefix.h"
#include "registry/registry.h"

namespace velmora {

struct WindowsEnvironment {
    // Drive C: is the installation, Z: the Linux root (reaching the program folder); the
    // prefix's own folder, on the Linux side, holds the locks and the temporary folder.
    platform::Prefix prefix;
    // The Linux-side prefix's registry: Velmora's own options stay there.
    std::unique_ptr<platform::Registry> settings;
    // The installation's hives, with the options key passed on to `settings`.
    std::unique_ptr<platform::Registry> registry;
    // The program folder (database, session log, problems.log) of the Linux-side prefix, as
    // a Windows path of `prefix`, with its trailing backslash.
    std::string localpath;
    // The user whose profile is HKEY_CURRENT_USER; empty when the installation has none.
    std::string user;
};

struct OpenedWindows {
    std::optional<WindowsEnvironment> environment;
    std::string error;  // why not: shown to the person as it is
};

// Opens the installation at `root` (the mounted partition's root) for the chosen `user` (see
// findWindowsInstallation). `linuxPrefix` is the prepared Linux-side prefix whose program
// folder, options and log serve the session; the installation's own prefix folder is kept
// beside it, under "windows/".
OpenedWindows openWindowsInstallation(const std::filesystem::path& root,
                                      const std::optional<std::string>& user,
                                      const std::filesystem::path& linuxPrefix);

}  // namespace velmora
