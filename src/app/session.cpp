#include "app/session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "app/commandline.h"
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
    const auto& dialog = program.scanCommands().scandlg;
    return dialog && !dialog->trojansfoundlist.empty() ? 1 : 0;
}

// Without windows every message goes to standard output and no question is answered Yes,
// so nothing is started behind the user's back. The session ends in order once its work
// is done: the log is trimmed and closed with its last line.
class QuietFrontEnd : public FrontEnd {
  public:
    explicit QuietFrontEnd(bool quiet) : ui_(&std::cout, quiet ? &std::cerr : nullptr) {
        ui_.answer = false;
    }
    UiPort& ui() override { return ui_; }
    int run(Program& program, const std::function<void()>& start) override {
        start();
        if (program.ended) return program.exitcode;
        if (!program.closeRequested) program.Close();
        program.FormCloseQuery();
        program.FormClose();
        return program.exitcode;
    }

  private:
    HeadlessUi ui_;
};

// The prefix of a session: prepared, and the request's paths turned into its Windows
// paths. nullopt after printing why not. With --windows, `windows` gets the installation's
// environment, which must outlive the session.
std::optional<platform::Prefix> prepareSession(RunRequest& request, const char* argv0,
                                               std::optional<WindowsEnvironment>& windows) {
    std::setlocale(LC_ALL, "");
    std::error_code ec;
    const fs::path programFile = fs::canonical("/proc/self/exe", ec);
    const fs::path root = platform::Prefix::choose(request.prefix);
    if (auto error = preparePrefix(root, findDataFolder(ec ? fs::path(argv0) : programFile))) {
        std::cerr << "velmora: cannot prepare the prefix " << root << ": " << *error << '\n';
        return std::nullopt;
    }
    // A Windows installation is looked after with the prefix's program folder and options.
    if (request.windows) {
        OpenedWindows opened = openWindowsInstallation(*request.windows, request.user, root);
        if (!opened.environment) {
            std::cerr << "velmora: " << opened.error << '\n';
            return std::nullopt;
        }
        windows = std::move(opened.environment);
    }
    const platform::Prefix prefix = windows ? windows->prefix : platform::Prefix(root);
    translatePaths(request, prefix);
    if (!request.error.empty()) {
        std::cerr << "velmora: " << request.error << '\n';
        return std::nullopt;
    }
    return prefix;
}

}  // namespace

void startSession(Program& program, const RunRequest& request) {
    // Start-up never reads quiet from the registry: an unattended drive scan sets it first.
    if (request.driveScan() && request.quiet) program.options.quiet = true;
    program.initTimer();
    if (program.ended || program.closeRequested) return;
    if (request.driveScan()) {
        // Start-up loads backup and autoclean; the run's own choice applies to this run only.
        if (request.backup) program.options.backup = true;
        if (request.clean && !request.dryRun) program.options.autoclean = true;
        program.mainCommands().tickDrives(request.drives);
        program.mainCommands().Collectfiledata1Click();
        if (program.options.quiet) program.Close();
    } else if (request.drop && !request.paths.empty()) {
        // A drop lists the last name first.
        program.mainCommands().scanDropped({request.paths.rbegin(), request.paths.rend()});
    }
}

int runSession(RunRequest& request, const char* argv0, FrontEnd& frontEnd) {
    std::optional<WindowsEnvironment> windows;
    const auto prepared = prepareSession(request, argv0, windows);
    if (!prepared) return 2;
    const platform::Prefix& prefix = *prepared;

    std::optional<platform::Registry> prefixRegistry;
    platform::Registry& registry = windows ? *windows->registry : prefixRegistry.emplace(prefix);
    platform::SystemClock clock;
    // A missing named path is scanned and reported as a problem; the run still goes on.
    const bool pathsReadable = !request.quietRun() || namedPathsReadable(request.hostPaths);
    ProgramSetup setup{prefix, windows ? windows->localpath : platform::kProgramDirectory,
                       databasePasswordSetting(), request};
    Program program(std::move(setup), registry, clock, frontEnd.ui());
    if (request.listUndo) {
        for (const UndoRecordInfo& record : program.undoRecords()) {
            std::cout << record.summary() << '\n';
        }
        return 0;
    }
    if (request.restore) return program.restoreSession(request.restoreRecord);

    frontEnd.attach(program);
    const int code = frontEnd.run(program, [&] { startSession(program, request); });
    frontEnd.detach();
    return request.quietRun() ? quietRunStatus(program, pathsReadable) : code;
}

int runQuietSession(RunRequest& request, const char* argv0) {
    QuietFrontEnd frontEnd(request.quietRun());
    return runSession(request, argv0, frontEnd);
}

}  // namespace velmora
