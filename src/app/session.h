// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run of the program after its command line was read: the same for quiet runs and for
// runs with windows, which differ only in the front end that shows them.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/runrequest.h"
#include "app/windowssession.h"
#include "environment/prefix.h"
#include "registry/registry.h"

namespace velmora {

class Program;
class UiPort;

// The environment a session runs in, made ready: the prefix (or the one through which a
// Windows installation is reached), its registry and the program folder.
struct SessionEnvironment {
    platform::Prefix prefix;
    std::string localpath;  // Windows path with its trailing backslash
    std::optional<WindowsEnvironment> windows;
    std::unique_ptr<platform::Registry> prefixRegistry;  // the prefix's own, without `windows`

    platform::Registry& registry() { return windows ? *windows->registry : *prefixRegistry; }
};

struct PreparedEnvironment {
    std::optional<SessionEnvironment> environment;
    std::string error;  // why not, as a clause to show as it is
    bool made = false;  // a new prefix was laid out
};

// Makes the environment `request` names ready: its prefix is prepared (made when missing,
// given the installed database) and a Windows installation it names is opened. Writes back
// what was chosen: the prefix's full host path, the installation's user.
PreparedEnvironment prepareEnvironment(RunRequest& request,
                                       const std::optional<std::filesystem::path>& dataFolder);

// The session that follows when a front end's run ends with another environment chosen.
struct NextSession {
    RunRequest request;
    SessionEnvironment environment;
};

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
    // After a run: the environment the person chose to open next, already made ready; its
    // session follows. nullopt ends the program.
    virtual std::optional<NextSession> nextSession() { return std::nullopt; }
};

// Finds the data folder (the shipped database, the help document): "data" beside the
// program in the build tree, else share/velmora of the installation the program is in.
std::optional<std::filesystem::path> findDataFolder(const std::filesystem::path& programFile);
// The data folder of the running program; `argv0` finds it when /proc does not.
std::optional<std::filesystem::path> runningDataFolder(const char* argv0);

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
// and runs it through the front end; again for each environment the person opens from the
// windows. `argv0` finds the data folder when /proc does not.
int runSession(RunRequest& request, const char* argv0, FrontEnd& frontEnd);

// A run without windows: standard output, no questions.
int runQuietSession(RunRequest& request, const char* argv0);

}  // namespace velmora
