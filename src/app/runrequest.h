// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What one run of the program is asked to do, read once from its command line.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct RunRequest {
    bool help = false;
    bool version = false;
    // The switches (also spelled /x, /b, /c, /u).
    bool quiet = false;   // -x: no windows, no questions
    bool backup = false;  // -b: found files are backed up instead of removed
    bool clean = false;   // -c: what is found is cleaned at once
    bool update = false;  // -u: only the updater is started
    bool dryRun = false;  // -n: what a clean would change is listed, nothing is changed
    // Where: the prefix, or a mounted Windows installation and the user whose HKCU it is.
    std::optional<std::filesystem::path> prefix{};
    std::optional<std::filesystem::path> windows{};
    std::optional<std::string> user{};
    // What: whole drives (upper case, each letter once), or named files and folders.
    std::string drives{};
    std::vector<std::string> hostPaths{};  // as given
    std::vector<std::string> paths{};      // the same as Windows paths of the prefix
    // --drop (the desktop's "Open with"): the paths go to the main window as a drop.
    bool drop = false;
    bool listUndo = false;        // --list-undo
    bool restore = false;         // --restore [RECORD]
    std::string restoreRecord{};  // the record named, empty for the latest
    std::string error{};          // set when the command line cannot be used; names the argument
    // A named path cannot be read: the run must not end with the all-clear.
    bool unreadablePaths = false;

    // Runs without windows that end when done: -x and -u.
    bool quietRun() const { return quiet || update; }
    // --drives: the named rows are ticked and the Scan command runs. The updater's start
    // scans no drive.
    bool driveScan() const { return !drives.empty() && !update; }
    // The command line asks for a scan of named items, or the updater's start, in place of
    // the main window.
    bool commandLineRun() const {
        return !driveScan() && !drop &&
               (quiet || backup || clean || update || dryRun || !paths.empty());
    }
    // Whether the run shows windows.
    bool needsWindows() const { return !help && !version && !quietRun() && !listUndo && !restore; }
};

}  // namespace velmora
