// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own command line on Linux, read into a run request.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/runrequest.h"
#include "environment/prefix.h"

namespace velmora {

// Reads everything but the paths' translation (which needs the prefix).
RunRequest parseCommandLine(const std::vector<std::string>& argv);

// Turns the host paths into Windows paths of the prefix. A path that no drive reaches, or
// whose name holds a backslash, sets `error`.
// So does a --drives letter the prefix has no drive for.
void translatePaths(RunRequest& request, const platform::Prefix& prefix);

std::string usageText();

// A path of the command line that is a switch ("/x") rather than a name to scan.
bool isSwitchArgument(const std::string& arg);

}  // namespace velmora
