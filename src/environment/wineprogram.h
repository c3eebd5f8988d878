// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Running a program of the prefix's own Wine, as a person would at a terminal
// (`WINEPREFIX=DIR wine reg ...`), but never through a shell: each argument is passed as it is.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "environment/prefix.h"

namespace velmora::platform {

// The Wine loader for the prefix: the one installed beside the Wine server process that runs
// for it (the server's own installation, so that the two always speak the same protocol),
// else `wine` or `wine64` on PATH. nullopt, with the reason in *why, when no server process
// holds the prefix or no loader is there.
std::optional<std::filesystem::path> prefixWineLoader(const Prefix& prefix, std::string* why);

struct WineProgramRun {
    int exitCode = -1;   // -1: it could not be started, or was ended when its time ran out
    std::string output;  // standard output
    std::string errors;  // standard error, and why it could not be started
};

// Runs `loader args...` with WINEPREFIX set to the prefix and Wine's debug output off,
// standard input from /dev/null, in a process group of its own that is killed whole when it
// takes longer than `timeoutSeconds`.
WineProgramRun runWineProgram(const std::filesystem::path& loader, const Prefix& prefix,
                              const std::vector<std::string>& args, int timeoutSeconds);

}  // namespace velmora::platform
