#pragma once
// Starting a program of the Windows environment.

#include <string_view>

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

}  // namespace velmora::platform
