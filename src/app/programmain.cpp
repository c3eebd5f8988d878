// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/programmain.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/commandline.h"
#include "app/session.h"

namespace velmora {

bool displayAvailable() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // A platform that draws into memory needs no display.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform &&
        (std::strcmp(platform, "offscreen") == 0 || std::strcmp(platform, "minimal") == 0))
        return true;
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

int startWindowsProgram(RunRequest& /*request*/, int& /*argc*/, char** argv) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
    const std::filesystem::path windows =
        (ec ? std::filesystem::path(argv[0]).parent_path() : self.parent_path()) / "velmora-gui";
    ::execv(windows.c_str(), argv);
    std::cerr << "velmora: cannot start the windows (" << windows.string()
              << "): " << std::strerror(errno)
              << "; install velmora-gui, or run velmora -x for a scan without windows\n";
    return 2;
}

int programMain(int argc, char** argv, const WindowedRun& windowed) {
    // A quiet run echoes its log on standard output; a reader that goes away (| head) must
    // not end a clean half-way. The log file and the cleaning go on regardless.
    ::signal(SIGPIPE, SIG_IGN);
    RunRequest request = parseCommandLine(std::vector<std::string>(argv, argv + argc));
    if (!request.error.empty()) {
        std::cerr << "velmora: " << request.error << "\nTry 'velmora --help'.\n";
        return 2;
    }
    if (request.help) {
        std::cout << usageText();
        return 0;
    }
    if (request.version) {
        std::cout << "Velmora " << VELMORA_VERSION << " (Velmora 3.1 BUILD " << VELMORA_BUILD_TEXT
                  << ")\n";
        return 0;
    }
    // Quiet runs, the updater's start and the undo commands never build the windows.
    if (!request.needsWindows()) return runQuietSession(request, argv[0]);
    if (!displayAvailable()) {
        std::cerr << "velmora: no display to show windows on (neither DISPLAY nor "
                     "WAYLAND_DISPLAY is set); run velmora -x for a scan without windows\n";
        return 2;
    }
    return windowed(request, argc, argv);
}

}  // namespace velmora
