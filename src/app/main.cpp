// Program entry: reads the command line, then runs a session with windows or without.

#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/commandline.h"
#include "app/session.h"
#include "gui/windowedsession.h"

int main(int argc, char** argv) {
    // A quiet run echoes its log on standard output; a reader that goes away (| head) must
    // not end a clean half-way. The log file and the cleaning go on regardless.
    ::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv, argv + argc);
    velmora::CommandLine commandLine = velmora::parseCommandLine(args);
    if (!commandLine.error.empty()) {
        std::cerr << "velmora: " << commandLine.error << "\n\n" << velmora::usageText();
        return 2;
    }
    if (commandLine.help) {
        std::cout << velmora::usageText();
        return 0;
    }
    if (commandLine.version) {
        std::cout << "Velmora " << VELMORA_VERSION << " (Velmora 3.1 BUILD " << VELMORA_BUILD_TEXT
                  << ")\n";
        return 0;
    }
    // Quiet runs, the updater's start and the undo commands never build the windows'
    // application object.
    if (commandLine.quiet() || commandLine.listUndo || commandLine.restore)
        return velmora::runSession(commandLine, argc, argv);
    if (!velmora::gui::displayAvailable()) {
        std::cerr << "velmora: no display to show windows on (neither DISPLAY nor "
                     "WAYLAND_DISPLAY is set); run velmora -x for a scan without windows\n";
        return 2;
    }
    return velmora::gui::runWindowedSession(commandLine, argc, argv);
}
