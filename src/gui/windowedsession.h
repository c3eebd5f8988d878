#pragma once
// A run with windows: the application object, the main window and the start-up sequence
// one second after it was made.

#include "app/commandline.h"

namespace velmora::gui {

// Whether there is a display to show windows on.
bool displayAvailable();

int runWindowedSession(CommandLine& commandLine, int& argc, char** argv);

}  // namespace velmora::gui
