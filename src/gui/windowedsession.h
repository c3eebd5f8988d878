// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A run with windows: the application object, the windows as the session's front end, and
// the start-up sequence one second after the main window was made.

#include "app/runrequest.h"

namespace velmora::gui {

int runWindowedSession(RunRequest& request, int& argc, char** argv);

}  // namespace velmora::gui
