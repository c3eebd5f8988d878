// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What both programs do with their command line: help, version, errors and the runs
// without windows. A run that shows windows goes to the function each program gives:
// velmora-gui shows them itself, velmora hands the run to velmora-gui, so that the quiet
// program needs no Qt.

#include <functional>

#include "app/runrequest.h"

namespace velmora {

using WindowedRun = std::function<int(RunRequest& request, int& argc, char** argv)>;

int programMain(int argc, char** argv, const WindowedRun& windowed);

// Whether there is a display to show windows on.
bool displayAvailable();

// velmora's windowed run: velmora-gui beside this program takes over this process with the
// same arguments. 2, with the reason, when it cannot be started.
int startWindowsProgram(RunRequest& request, int& argc, char** argv);

}  // namespace velmora
