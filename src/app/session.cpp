#include "app/session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "app/program.h"
#include "app/windowssession.h"
#include "environment/paths.h"
#include "environment/prefix.h"
#include "platform/system.h"
#include "qdb/dbpassword.h"
#include "registry/registry.h"
#include "ui/headlessui.h"

namespace velmora {

namespace fs = std::filesystem;

std::optional<fs::path> findDataFolder(const fs::path& programFile) {
    std::error_code ec;
    const fs::path candidates[] = {
        programFile.parent_path() / "data",
        programFile.parent_path() / VELMORA_INSTALLED_DATA_DIR,
    };
    for (const fs::path& folder : candidates) {
        if (fs::is_regular_file(folder / "velmora.vdb", ec)) return folder;
    }
    return std::nullopt;
}

std::optional<std::string> preparePrefix(const fs::path& root,
                                         const std::optional<fs::path>& dataFolder) {
    if (auto error = platform::Prefix::createIfMissing(root)) return error;
    const platform::Prefix prefix(root);
    const auto programFolder = platform::hostPath(prefix, platform::kProgramDirectory);
    if (!programFolder) return "the prefix has no drive C:";
    std::error_code ec;
    fs::create_directories(*programFolder, ec);
    const fs::path database = *programFolder / "velmora.vdb";
    if (dataFolder && !fs::exists(database, ec)) {
        fs::copy_file(*dataFolder / "velmora.vdb", database, fs::copy_options::skip_existing, ec);
        if (ec)
            return "cannot copy the database into " + programFolder->string() + ": " + ec.message();
    }
    return std::nullopt;
}

// The database password is a setting: VELMORA_DB_PASSWORD, else the program's default.
std::string databasePasswordSetting() {
    const char* value = std::getenv("VELMORA_DB_PASSWORD");
    return value ? value : kDefaultDatabasePassword;
}

namespace {

// Says on standard error which named paths cannot be scanned; false when there is one.
bool namedPathsReadable(const std::vector<std::string>& paths) {
    bool readable = true;
    for (const std::string& path : paths) {
        std::error_code ec;
        const bool folder = fs::is_directory(path, ec);
        if (::access(path.c_str(), folder ? R_OK | X_OK : R_OK) != 0) {
            std::cerr << "velmora: cannot read " << path << ": " << std::strerror(errno) << '\n';
            readable = false;
        }
    }
    return readable;
}

// A quiet run tells a script what happened: 0 nothing found, 1 trojans found (cleaned or
// not), 2 an error. A failed start-up has already set 2.
int quietRunStatus(const Program& program, bool pathsReadable) {
    if (program.exitcode != 0) return program.exitcode;
    if (!pathsReadable) return 2;
    const bool found =
        program.scanCommands().scandlg && !program.scanCommands().scandlg->trojansfoundlist.empty();
    return found ? 1 : 0;
}

// Ticks the rows of the named drives and runs the Scan command as a person would.
void scanDrives(Program& program, const std::string& letters) {
    for (size_t i = 0; i < program.mainwindow.drivescanlist.size(); ++i) {
        DriveRow& row = program.mainwindow.drivescanlist[i];
        if (!row.text.empty() && letters.find(row.text[0]) != std::string::npos) row.ticked = true;
    }
    program.Collectfiledata1Click();
}

}  // namespace

std::optional<platform::Prefix> prepareSession(CommandLine& commandLine, char** argv, int& exitCode,
                                               std::optional<WindowsEnvironment>& windows) {
    std::setlocale(LC_ALL, "");
    std::error_code ec;
    const fs::path programFile = fs::canonical("/proc/self/exe", ec);
    const fs::path root = platform::Prefix::choose(commandLine.prefix);
    if (auto error = preparePrefix(root, findDataFolder(ec ? fs::path(argv[0]) : programFile))) {
        std::cerr << "velmora: cannot prepare the prefix " << root << ": " << *error << '\n';
        exitCode = 2;
        return std::nullopt;
    }
    // A Windows installation is looked after with the prefix's program folder and options.
    if (commandLine.windows) {
        OpenedWindows opened =
            openWindowsInstallation(*commandLine.windows, commandLine.user, root);
        if (!opened.environment) {
            std::cerr << "velmora: " << opened.error << '\n';
            exitCode = 2;
            return std::nullopt;
        }
        windows = std::move(opened.environment);
    }
    const platform::Prefix prefix = windows ? windows->prefix : platform::Prefix(root);
    translatePaths(commandLine, prefix);
    if (!commandLine.error.empty()) {
        std::cerr << "velmora: " << commandLine.error << '\n';
        exitCode = 2;
        return std::nullopt;
    }
    return prefix;
}

int runSession(CommandLine& commandLine, int /*argc*/, char** argv) {
    int failure = 0;
    std::optional<WindowsEnvironment> windows;
    const auto prepared = prepareSession(commandLine, argv, failure, windows);
    if (!prepared) return failure;
    const platform::Prefix& prefix = *prepared;

    std::optional<platform::Registry> prefixRegistry;
    platform::Registry& registry = windows ? *windows->registry : prefixRegistry.emplace(prefix);
    platform::SystemClock clock;
    // Without windows every message goes to standard output and no question is answered Yes,
    // so nothing is started behind the user's back.
    HeadlessUi ui(&std::cout, commandLine.quiet() ? &std::cerr : nullptr);
    ui.answer = false;
    // The Parts scan a missing path and report it as a problem; the run still goes on.
    const bool pathsReadable = !commandLine.quiet() || namedPathsReadable(commandLine.hostPaths);
    // A drive scan takes its switches straight into the options: on the scanner's own
    // command line they would make it a scan of named items. "/u" only starts the updater,
    // so with it the switches go to the scanner's command line and no drive is scanned.
    const auto hasSwitch = [&](const char* name) {
        return std::find(commandLine.args.begin(), commandLine.args.end(), name) !=
               commandLine.args.end();
    };
    const bool driveScan = !commandLine.drives.empty() && !hasSwitch("/u");
    std::vector<std::string> args = driveScan ? std::vector<std::string>{} : commandLine.args;
    ProgramSetup setup{prefix, windows ? windows->localpath : platform::kProgramDirectory,
                       databasePasswordSetting(), args};
    Program program(std::move(setup), registry, clock, ui);
    // Start-up never reads quiet from the registry; backup and autoclean it loads, so the
    // run's own choice is applied after start-up, for this run only.
    if (driveScan && hasSwitch("/x")) program.options.quiet = true;
    program.cleanSwitch = hasSwitch("/c");
    program.dryRun = hasSwitch("/n");
    if (commandLine.listUndo) {
        for (const UndoRecordInfo& record : program.undoRecords()) {
            std::cout << record.summary() << '\n';
        }
        return 0;
    }
    if (commandLine.restore) return program.restoreSession(commandLine.restoreRecord);

    program.initTimer();
    if (program.ended) return program.exitcode;
    if (!program.closeRequested && driveScan) {
        if (hasSwitch("/b")) program.options.backup = true;
        if (hasSwitch("/c") && !program.dryRun) program.options.autoclean = true;
        scanDrives(program, commandLine.drives);
        if (program.options.quiet) program.Close();
    }
    if (!program.closeRequested && !commandLine.dropped.empty()) {
        // A drop lists the last name first.
        program.mdDropFilesFilesDroped({commandLine.dropped.rbegin(), commandLine.dropped.rend()});
    }
    if (!program.closeRequested) program.Close();
    program.FormCloseQuery();
    program.FormClose();
    return commandLine.quiet() ? quietRunStatus(program, pathsReadable) : program.exitcode;
}

}  // namespace velmora
