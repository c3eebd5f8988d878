// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run of the program after its command line was read: the same for quiet runs and for
// runs with windows, which differ only in the front end that shows them.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/runrequest.h"

namespace velmora {

class Program;
class UiPort;

// What shows a session to the person: nothing but standard output (quiet runs, the undo
// commands), or the windows.
class FrontEnd {
  public:
    virtual ~FrontEnd() = default;
    virtual UiPort& ui() = 0;
    // The program object is made: the windows are built on it.
    virtual void attach(Program& /*program*/) {}
    // Runs `start` (the start-up sequence and what the request asks for), then the session
    // until it ends; gives the exit code.
    virtual int run(Program& program, const std::function<void()>& start) = 0;
    // The program object is about to go: nothing may refer to it any more.
    virtual void detach() {}
};

// Finds the data folder (the shipped database, the help document): "data" beside the
// program in the build tree, else share/velmora of the installation the program is in.
std::optional<std::filesystem::path> findDataFolder(const std::filesystem::path& programFile);

// Makes the prefix ready: creates it on first run and gives its program folder a copy of
// the installed database when it has none. Returns an error text on failure.
// `made` tells whether a new prefix was laid out.
std::optional<std::string> preparePrefix(const std::filesystem::path& root,
                                         const std::optional<std::filesystem::path>& dataFolder,
                                         bool* made = nullptr);

// The database password: VELMORA_DB_PASSWORD, else the program's default.
std::string databasePasswordSetting();

// What the session does once the program object is made: the start-up sequence, then the
// drive scan (--drives ticks the named rows and runs the Scan command, as a person would)
// or the drop (--drop) the request asks for.
void startSession(Program& program, const RunRequest& request);

// A whole run: prepares the prefix (or the Windows installation), makes the program object
// and runs it through the front end. `argv0` finds the data folder when /proc does not.
int runSession(RunRequest& request, const char* argv0, FrontEnd& frontEnd);

// A run without windows: standard output, no questions.
int runQuietSession(RunRequest& request, const char* argv0);

}  // namespace velmora
