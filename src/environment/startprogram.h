// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starting a program of the Windows environment.

#include <string>
#include <string_view>
#include <vector>

#include "environment/prefix.h"

namespace velmora::platform {

// WinExec: "notepad FILE" (any case, .exe or not, any folder; the whole rest of the line is
// the file, blanks included) opens the file's host path with the desktop's viewer
// (xdg-open). Otherwise the program is a Windows path, quoted or not (unquoted, each blank
// is tried in turn as the end of its name; ".exe" is tried for a name without extension):
// a host ELF or script with the x bit is run, a Windows program ("MZ") runs through `wine`
// from PATH with WINEPREFIX set to the prefix. Arguments split at blanks, double quotes
// group. Started detached (no zombie is left), never through a shell, never waited for.
// False when nothing could be started, including a bare name other than notepad.
bool startProgram(const Prefix& prefix, std::string_view commandLine);

// A program of the host by its full path, with its arguments (no shell): started detached
// as above, or waited for, giving its exit status (-1 when it could not be started or did
// not end by itself).
bool startHostProgram(const std::vector<std::string>& args);
int runHostProgram(const std::vector<std::string>& args);

}  // namespace velmora::platform
