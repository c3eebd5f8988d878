// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"

#include <algorithm>
#include <cctype>

#include "environment/drives.h"
#include "environment/paths.h"

namespace velmora {

namespace {

// Each switch in its three spellings. The Windows spellings count as whole arguments only,
// and in lower case only, as the scanner's own switch test is case-sensitive.
struct Switch {
    // readCluster builds this spelling from each letter of a cluster, so it must be a dash and one
    // letter.
    const char* shortName;
    const char* longName;
    const char* windowsName;
    // Points to the RunRequest member that the switch sets, used as request.*flag.
    bool RunRequest::*flag;
};
// findSwitch and anySwitch both walk this table, so a switch added here is both parsed and counted
// in the --drop check.
constexpr Switch kSwitches[] = {
    {"-x", "--quiet", "/x", &RunRequest::quiet},    {"-b", "--backup", "/b", &RunRequest::backup},
    {"-c", "--clean", "/c", &RunRequest::clean},    {"-u", "--update", "/u", &RunRequest::update},
    {"-n", "--dry-run", "/n", &RunRequest::dryRun},
};

// Matching is exact, so "-X", "/X" or "--Quiet" match nothing and later fall through to the
// unknown-option errors.
const Switch* findSwitch(const std::string& arg) {
    for (const Switch& s : kSwitches) {
        if (arg == s.shortName || arg == s.longName || arg == s.windowsName) return &s;
    }
    return nullptr;
}

// A cluster of short switches, "-xbc", as every Linux program reads them. Empty when all
// its letters are switches, else the first letter that is none.
std::string readCluster(const std::string& arg, RunRequest& request) {
    // Starts at 1 to skip the leading dash. For "-xq", x sets quiet and q is returned as "-q".
    // Flags set before a bad letter stay set, but the caller then returns with an error.
    for (size_t i = 1; i < arg.size(); ++i) {
        const Switch* s = findSwitch(std::string("-") + arg[i]);
        if (!s) return std::string("-") + arg[i];
        request.*s->flag = true;
    }
    return {};
}

bool takesValue(const std::string& name) {
    // parseCommandLine passes in only the part before '=', so "--prefix=DIR" matches as well.
    return name == "--prefix" || name == "--drives" || name == "--windows" || name == "--user";
}

// True only for the five switches in the table. --help, --version, --drop and the options that
// take a value do not count.
bool anySwitch(const RunRequest& request) {
    for (const Switch& s : kSwitches) {
        if (request.*s.flag) return true;
    }
    return false;
}

// --drives letters, upper case, each once: a letter named twice is one drive.
bool readDrives(const std::string& value, std::string& drives) {
    // Any character that is not a letter, such as ':' or a digit, makes the whole value invalid.
    // For example, "cdC" gives "CD", and "C:" fails at ':'.
    for (const char c : value) {
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (drives.find(letter) == std::string::npos) drives += letter;
    }
    return true;
}

}  // namespace

RunRequest parseCommandLine(const std::vector<std::string>& argv) {
    RunRequest result;
    bool onlyPaths = false;
    // Starts at 1 because argv[0] is the program name. An error found in the loop returns the
    // request at once, with what was read so far.
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        // After "--", every argument becomes a host path, including a second "--" and anything
        // starting with '-'.
        if (!onlyPaths && arg == "--") {
            onlyPaths = true;
        } else if (!onlyPaths && (arg == "--help" || arg == "-h")) {
            result.help = true;
        } else if (!onlyPaths && arg == "--version") {
            result.version = true;
        } else if (!onlyPaths && arg == "--drop") {
            result.drop = true;
        } else if (!onlyPaths && arg == "--list-undo") {
            result.listUndo = true;
        } else if (!onlyPaths && arg == "--restore") {
            result.restore = true;
            // The record is optional: a following word that is no option names it.
            if (i + 1 < argv.size() && !argv[i + 1].empty() && argv[i + 1][0] != '-') {
                result.restoreRecord = argv[++i];
                // Only a plain name is accepted: a slash, "." or ".." is refused.
                if (result.restoreRecord.find('/') != std::string::npos ||
                    result.restoreRecord == "." || result.restoreRecord == "..") {
                    result.error = "--restore takes the name of an undo record (see --list-undo)";
                    return result;
                }
            }
        } else if (const std::string name = arg.substr(0, arg.find('='));
                   !onlyPaths && takesValue(name)) {
            // "--prefix DIR" or "--prefix=DIR".
            const bool joined = name.size() < arg.size();
            if (!joined && i + 1 >= argv.size()) {
                result.error = arg + " needs a value";
                return result;
            }
            // "--prefix=" gives an empty value. The separate form takes the next argument whatever
            // it is, even one that starts with '-'.
            const std::string value = joined ? arg.substr(name.size() + 1) : argv[++i];
            // The last branch below can only be --drives, the one option that takes a value and is
            // left.
            if (name == "--prefix") {
                result.prefix = value;
            } else if (name == "--windows") {
                result.windows = value;
            } else if (name == "--user") {
                result.user = value;
            } else if (!readDrives(value, result.drives)) {
                result.error = "--drives takes drive letters, for example --drives CD";
                return result;
            }
        } else if (const Switch* s = onlyPaths ? nullptr : findSwitch(arg)) {
            result.*s->flag = true;
        } else if (!onlyPaths && arg.size() > 2 && arg[0] == '-' && arg[1] != '-') {
            // "-x" alone already matched findSwitch above, so only clusters of three or more
            // characters get here. Arguments starting with "--" go to the next branch.
            if (const std::string unknown = readCluster(arg, result); !unknown.empty()) {
                result.error = "unknown option " + unknown + " in " + arg;
                return result;
            }
        } else if (!onlyPaths && arg.size() > 1 && arg[0] == '-') {
            // A lone "-" fails the size test and becomes a path.
            result.error = "unknown option " + arg;
            return result;
        } else {
            result.hostPaths.push_back(arg);
        }
    }
    // Each check after the loop assigns error, so when several fail, the message of the last
    // failing one is kept.
    if ((result.restore || result.listUndo) &&
        (!result.hostPaths.empty() || !result.drives.empty())) {
        result.error = "--restore and --list-undo take no paths or drives";
    }
    if (!result.drives.empty() && !result.hostPaths.empty()) {
        result.error = "--drives scans whole drives: name no paths with it";
    }
    // The paths are for the main window; a switch would make it a command-line scan.
    if (result.drop && (!result.drives.empty() || anySwitch(result))) {
        result.error = "--drop takes paths only";
    }
    if (result.user && !result.windows) {
        result.error = "--user chooses a user of a Windows installation: give --windows DIR too";
    }
    // A quiet run that names nothing would end with the all-clear having looked at nothing.
    // -x -c alone still finishes a clean that was stopped.
    if (result.error.empty() && result.quiet && !result.update && !result.clean &&
        result.hostPaths.empty() && result.drives.empty() && !result.help && !result.version &&
        !result.listUndo && !result.restore) {
        // Checked only while no other error is set, so it never hides one.
        result.error = "nothing to scan: name files or folders, or drives with --drives";
    }
    return result;
}

void translatePaths(RunRequest& request, const platform::Prefix& prefix) {
    // A scheduled scan of a drive the prefix does not have would otherwise find nothing and
    // say nothing.
    const std::vector<char> letters = platform::driveLetters(prefix);
    // request.drives holds upper-case letters from readDrives and is compared in lower case with
    // the prefix's letters. A missing drive stops before any path is translated.
    for (const char letter : request.drives) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        if (std::find(letters.begin(), letters.end(), lower) == letters.end()) {
            request.error = std::string("the prefix has no drive ") + letter + ":";
            return;
        }
    }
    // paths is cleared and rebuilt, so a second call does not add each path twice.
    request.paths.clear();
    for (const std::string& given : request.hostPaths) {
        std::error_code ec;
        // absolute resolves against the current directory. Its failure and a path that windowsPath
        // cannot name give the same message, and the first failure stops translation with paths
        // partly filled.
        const auto absolute = std::filesystem::absolute(given, ec);
        const auto windows = ec ? std::nullopt : platform::windowsPath(prefix, absolute);
        if (!windows) {
            request.error = "cannot name " + given + " as a Windows path of the prefix";
            return;
        }
        request.paths.push_back(*windows);
    }
}

std::string usageText() {
    return "Usage: velmora [--prefix DIR] [-x|--quiet] [-b|--backup] [-c|--clean]\n"
           "               [-u|--update] [-n|--dry-run] [--windows DIR [--user NAME]]\n"
           "               [--drives LETTERS] [PATH...]\n"
           "       velmora [--prefix DIR] --drop [PATH...]\n"
           "       velmora [--prefix DIR] --list-undo | --restore [RECORD]\n"
           "\n"
           "Finds Windows trojans by their fingerprint in the Windows environment of a\n"
           "prefix (a folder laid out like a Wine prefix) and cleans what they left behind.\n"
           "\n"
           "  --prefix DIR      the prefix to look after (default: $VELMORA_PREFIX, else\n"
           "                    $WINEPREFIX, else $XDG_DATA_HOME/velmora/prefix); a new one\n"
           "                    is made only in a missing or empty folder\n"
           "  --windows DIR     look after the Windows installation mounted at DIR instead:\n"
           "                    drive C: is DIR, its registry hives are read and cleaned;\n"
           "                    the prefix keeps the database, the options and the log\n"
           "  --user NAME       the user of that installation whose registry is HKCU (needed\n"
           "                    when it has several)\n"
           "  -x, --quiet       no windows and no questions; every session-log line and\n"
           "                    message is printed on standard output, every problem also\n"
           "                    on standard error; ends when done\n"
           "  -b, --backup      back found files up (FILE.vr3) instead of removing them\n"
           "  -c, --clean       clean every trojan found at once\n"
           "  -u, --update      only start the updater\n"
           "  -n, --dry-run     list what a clean would change, and change nothing\n"
           "  --list-undo       list the undo records of past cleans (date, trojans, counts)\n"
           "  --restore [RECORD] put back what a clean changed (by default the latest)\n"
           "  --drives LETTERS  tick these drives (for example CD) and run the Scan command\n"
           "  PATH...           files and folders to scan in place of whole drives\n"
           "  --drop PATH...    show the main window and scan the paths as if dropped on it\n"
           "  --help, --version\n"
           "\n"
           "Short switches combine (-xc is -x -c); options with a value also take the form\n"
           "--prefix=DIR. The Windows spellings /x, /b, /c and /u are accepted as whole\n"
           "arguments.\n"
           "\n"
           "Exit status of a quiet run (-x, -u):\n"
           "  0  no trojan was found\n"
           "  1  trojans were found, whether or not they were cleaned (the log says which)\n"
           "  2  an error stopped the run, or a named path does not exist or cannot be read\n"
           "A run with windows ends with 0, or 2 when its database cannot be loaded.\n";
}

bool isSwitchArgument(const std::string& arg) {
    return arg.find('/') != std::string::npos;
}

}  // namespace velmora
