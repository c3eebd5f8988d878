#include "app/commandline.h"

#include <algorithm>
#include <cctype>

#include "environment/drives.h"
#include "environment/paths.h"

namespace velmora {

namespace {

struct Switch {
    const char* shortName;
    const char* longName;
    const char* windowsName;
};
constexpr Switch kSwitches[] = {
    {"-x", "--quiet", "/x"},  {"-b", "--backup", "/b"},  {"-c", "--clean", "/c"},
    {"-u", "--update", "/u"}, {"-n", "--dry-run", "/n"},
};

// The Windows spellings count as whole arguments only, and in lower case only, as the
// scanner's own switch test is case-sensitive.
const Switch* findSwitch(const std::string& arg) {
    for (const Switch& s : kSwitches) {
        if (arg == s.shortName || arg == s.longName || arg == s.windowsName) return &s;
    }
    return nullptr;
}

}  // namespace

bool CommandLine::quiet() const {
    return std::find(args.begin(), args.end(), "/x") != args.end() ||
           std::find(args.begin(), args.end(), "/u") != args.end();
}

CommandLine parseCommandLine(const std::vector<std::string>& argv) {
    CommandLine result;
    bool onlyPaths = false;
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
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
                if (result.restoreRecord.find('/') != std::string::npos ||
                    result.restoreRecord == "." || result.restoreRecord == "..") {
                    result.error = "--restore takes the name of an undo record (see --list-undo)";
                    return result;
                }
            }
        } else if (!onlyPaths && (arg == "--prefix" || arg == "--drives" || arg == "--windows" ||
                                  arg == "--user")) {
            if (i + 1 >= argv.size()) {
                result.error = arg + " needs a value";
                return result;
            }
            const std::string& value = argv[++i];
            if (arg == "--prefix") {
                result.prefix = value;
            } else if (arg == "--windows") {
                result.windows = value;
            } else if (arg == "--user") {
                result.user = value;
            } else {
                for (char c : value) {
                    if (!std::isalpha(static_cast<unsigned char>(c))) {
                        result.error = "--drives takes drive letters, for example --drives CD";
                        return result;
                    }
                    result.drives += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
            }
        } else if (const Switch* s = onlyPaths ? nullptr : findSwitch(arg)) {
            result.args.push_back(s->windowsName);
        } else if (!onlyPaths && arg.size() > 1 && arg[0] == '-') {
            result.error = "unknown option " + arg;
            return result;
        } else {
            result.hostPaths.push_back(arg);
            result.args.push_back({});  // filled by translatePaths
        }
    }
    if ((result.restore || result.listUndo) &&
        (!result.hostPaths.empty() || !result.drives.empty())) {
        result.error = "--restore and --list-undo take no paths or drives";
    }
    if (!result.drives.empty() && !result.hostPaths.empty()) {
        result.error = "--drives scans whole drives: name no paths with it";
    }
    if (result.drop) {
        // The paths are for the main window; a switch would make it a command-line scan.
        if (!result.drives.empty() || result.args.size() != result.hostPaths.size()) {
            result.error = "--drop takes paths only";
        }
        result.args.clear();
    }
    if (result.user && !result.windows) {
        result.error = "--user chooses a user of a Windows installation: give --windows DIR too";
    }
    return result;
}

void translatePaths(CommandLine& commandLine, const platform::Prefix& prefix) {
    // A scheduled scan of a drive the prefix does not have would otherwise find nothing and
    // say nothing.
    const std::vector<char> letters = platform::driveLetters(prefix);
    for (const char letter : commandLine.drives) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        if (std::find(letters.begin(), letters.end(), lower) == letters.end()) {
            commandLine.error = std::string("the prefix has no drive ") + letter + ":";
            return;
        }
    }
    size_t next = 0;
    for (const std::string& given : commandLine.hostPaths) {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(given, ec);
        const auto windows = ec ? std::nullopt : platform::windowsPath(prefix, absolute);
        if (!windows) {
            commandLine.error = "cannot name " + given + " as a Windows path of the prefix";
            return;
        }
        if (commandLine.drop) {
            commandLine.dropped.push_back(*windows);
            continue;
        }
        while (!commandLine.args[next].empty()) ++next;
        commandLine.args[next++] = *windows;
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
           "                    $XDG_DATA_HOME/velmora/prefix); created on first run\n"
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
           "The Windows spellings /x, /b, /c and /u are accepted as whole arguments.\n"
           "\n"
           "Exit status of a quiet run (-x, -u):\n"
           "  0  no trojan was found\n"
           "  1  trojans were found, whether or not they were cleaned (the log says which)\n"
           "  2  an error stopped the run, or a named path does not exist or cannot be read\n"
           "A run with windows ends with 0, or 2 when its database cannot be loaded.\n";
}

}  // namespace velmora
