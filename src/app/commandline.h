#pragma once
// The program's own command line on Linux, turned into what the scanner expects: Windows
// paths and the switches "/x", "/b", "/c", "/u".

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "environment/prefix.h"

namespace velmora {

struct CommandLine {
    bool help = false;
    bool version = false;
    std::optional<std::filesystem::path> prefix;
    std::optional<std::filesystem::path> windows;  // --windows DIR: a mounted installation
    std::optional<std::string> user;               // --user NAME: its profile for HKCU
    std::string drives;                            // --drives LETTERS, upper case
    std::vector<std::string> args;       // switches as "/x" and paths as Windows paths, in order
    std::vector<std::string> hostPaths;  // the paths as given, before translation
    // --drop (the desktop's "Open with"): the paths go to the main window as a drop, not
    // to the command-line scan; `dropped` holds them as Windows paths, in the order given.
    bool drop = false;
    std::vector<std::string> dropped;
    std::string error;          // set when the command line cannot be used
    bool listUndo = false;      // --list-undo
    bool restore = false;       // --restore [RECORD]
    std::string restoreRecord;  // the record named, empty for the latest

    bool quiet() const;
};

// Reads everything but the paths' translation (which needs the prefix).
CommandLine parseCommandLine(const std::vector<std::string>& argv);

// Turns the host paths into Windows paths of the prefix. A path that no drive reaches, or
// whose name holds a backslash, sets `error`: no host path may ever be taken for a switch.
// So does a --drives letter the prefix has no drive for.
void translatePaths(CommandLine& commandLine, const platform::Prefix& prefix);

std::string usageText();

}  // namespace velmora
