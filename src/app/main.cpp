// Program entry: reads the command line, finds or creates the prefix, and runs a session.

#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/commandline.h"
#include "app/session.h"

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
    return velmora::runSession(commandLine, argc, argv);
}
