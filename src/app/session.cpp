#include "app/session.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <iostream>

#include "app/headlessui.h"
#include "app/program.h"
#include "database/dbpassword.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace velmora {

namespace fs = std::filesystem;

std::optional<fs::path> findDataFolder(const fs::path& programFile) {
    std::error_code ec;
    const fs::path candidates[] = {
        programFile.parent_path() / "data",
        "/usr/share/velmora",
        VELMORA_DEFAULT_DATA_DIR,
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

// Ticks the rows of the named drives and runs the Scan command as a person would.
void scanDrives(Program& program, const std::string& letters) {
    for (size_t i = 0; i < program.mainwindow.drivescanlist.size(); ++i) {
        DriveRow& row = program.mainwindow.drivescanlist[i];
        if (!row.text.empty() && letters.find(row.text[0]) != std::string::npos) row.ticked = true;
    }
    program.Collectfiledata1Click();
}

}  // namespace

std::optional<platform::Prefix> prepareSession(CommandLine& commandLine, char** argv,
                                               int& exitCode) {
    std::setlocale(LC_ALL, "");
    std::error_code ec;
    const fs::path programFile = fs::canonical("/proc/self/exe", ec);
    const fs::path root = platform::Prefix::choose(commandLine.prefix);
    if (auto error = preparePrefix(root, findDataFolder(ec ? fs::path(argv[0]) : programFile))) {
        std::cerr << "velmora: cannot prepare the prefix " << root << ": " << *error << '\n';
        exitCode = 1;
        return std::nullopt;
    }
    platform::Prefix prefix(root);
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
    const auto prepared = prepareSession(commandLine, argv, failure);
    if (!prepared) return failure;
    const platform::Prefix& prefix = *prepared;

    platform::Registry registry(prefix);
    platform::SystemClock clock;
    // Without windows every message goes to standard output and no question is answered Yes,
    // so nothing is started behind the user's back.
    HeadlessUi ui(&std::cout);
    ui.answer = false;
    // A drive scan takes its switches straight into the options: on the scanner's own
    // command line they would make it a scan of named items. "/u" only starts the updater,
    // so with it the switches go to the scanner's command line and no drive is scanned.
    const auto hasSwitch = [&](const char* name) {
        return std::find(commandLine.args.begin(), commandLine.args.end(), name) !=
               commandLine.args.end();
    };
    const bool driveScan = !commandLine.drives.empty() && !hasSwitch("/u");
    std::vector<std::string> args = driveScan ? std::vector<std::string>{} : commandLine.args;
    ProgramSetup setup{prefix, platform::kProgramDirectory, databasePasswordSetting(), args};
    Program program(std::move(setup), registry, clock, ui);
    // Start-up never reads quiet from the registry; backup and autoclean it loads, so the
    // run's own choice is applied after start-up, for this run only.
    if (driveScan && hasSwitch("/x")) program.options.quiet = true;

    program.initTimer();
    if (program.ended) return program.exitcode;
    if (!program.closeRequested && driveScan) {
        if (hasSwitch("/b")) program.options.backup = true;
        if (hasSwitch("/c")) program.options.autoclean = true;
        scanDrives(program, commandLine.drives);
        if (program.options.quiet) program.Close();
    }
    if (!program.closeRequested) program.Close();
    program.FormCloseQuery();
    program.FormClose();
    return program.exitcode;
}

}  // namespace velmora
