// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session.h"

#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "app/commandline.h"
#include "app/program.h"
#include "app/scansummary.h"
#include "app/windowssession.h"
#include "environment/paths.h"
#include "environment/prefix.h"
#include "platform/ownership.h"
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
                                         const std::optional<fs::path>& dataFolder, bool* made) {
    if (auto error = platform::Prefix::createIfMissing(root, made)) return error;
    const platform::Prefix prefix(root);
    const auto programFolder = platform::hostPath(prefix, platform::kProgramDirectory);
    if (!programFolder) return "the prefix has no drive C:";
    std::error_code ec;
    platform::createFolders(*programFolder, ec);
    const fs::path database = *programFolder / "velmora.vdb";
    if (dataFolder && !fs::exists(database, ec)) {
        fs::copy_file(*dataFolder / "velmora.vdb", database, fs::copy_options::skip_existing, ec);
        if (ec)
            return "cannot copy the database into " + programFolder->string() + ": " + ec.message();
        platform::adoptParentOwner(database);
    }
    return std::nullopt;
}

// The database password is a setting: VELMORA_DB_PASSWORD, else the program's default.
std::string databasePasswordSetting() {
    const char* value = std::getenv("VELMORA_DB_PASSWORD");
    return value ? value : kDefaultDatabasePassword;
}

std::optional<fs::path> runningDataFolder(const char* argv0) {
    std::error_code ec;
    const fs::path programFile = fs::canonical("/proc/self/exe", ec);
    return findDataFolder(ec ? fs::path(argv0) : programFile);
}

PreparedEnvironment prepareEnvironment(RunRequest& request,
                                       const std::optional<fs::path>& dataFolder) {
    PreparedEnvironment result;
    // Named by its full host path in what the run says.
    fs::path root = platform::Prefix::choose(request.prefix);
    std::error_code rootError;
    if (fs::path full = fs::absolute(root, rootError); !rootError) root = full;
    if (auto error = preparePrefix(root, dataFolder, &result.made)) {
        result.error = "cannot prepare the prefix " + root.string() + ": " + *error;
        return result;
    }
    request.prefix = root;
    // A Windows installation is looked after with the prefix's program folder and options.
    if (request.windows) {
        OpenedWindows opened = openWindowsInstallation(*request.windows, request.user, root);
        if (!opened.environment) {
            result.error = opened.error;
            return result;
        }
        if (!opened.environment->user.empty()) request.user = opened.environment->user;
        platform::Prefix prefix = opened.environment->prefix;
        std::string localpath = opened.environment->localpath;
        result.environment.emplace(SessionEnvironment{std::move(prefix), std::move(localpath),
                                                      std::move(opened.environment), nullptr});
        return result;
    }
    const platform::Prefix prefix(root);
    result.environment.emplace(SessionEnvironment{prefix, std::string(platform::kProgramDirectory),
                                                  std::nullopt,
                                                  std::make_unique<platform::Registry>(prefix)});
    return result;
}

namespace {

// Says on standard error which named paths cannot be scanned; false when there is one.
bool namedPathsReadable(const std::vector<std::string>& paths) {
    bool readable = true;
    for (const std::string& path : paths) {
        std::error_code ec;
        const bool folder = fs::is_directory(path, ec);
        if (::access(path.c_str(), folder ? R_OK | X_OK : R_OK) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                std::cerr << "velmora: " << path << ": no such file or folder\n";
            else
                std::cerr << "velmora: cannot read " << path << ": " << std::strerror(errno)
                          << '\n';
            readable = false;
            continue;
        }
        // A FIFO or a device is no file to scan: the scan names it a problem, and the run
        // must not end with the all-clear.
        struct stat st {};
        if (!folder && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            std::cerr << "velmora: cannot read " << path << ": not a file or folder\n";
            readable = false;
        }
    }
    return readable;
}

// A quiet run tells a script what happened: 0 nothing found, 1 trojans found (cleaned or
// not), 2 an error. A failed start-up has already set 2.
int quietRunStatus(const Program& program, bool pathsReadable) {
    if (program.exitCode() != 0) return program.exitCode();
    if (!pathsReadable) return 2;
    const auto& dialog = program.scanCommands().scandlg;
    const bool found =
        (dialog && !dialog->trojansfoundlist.empty()) || !program.engine().hostOnlyFound().empty();
    return found ? 1 : 0;
}

// Columns of the terminal on standard error, for the progress line.
int terminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// Without windows every message goes to standard output and no question is answered Yes,
// so nothing is started behind the user's back. The session ends in order once its work
// is done: the log is trimmed and closed with its last line.
class QuietFrontEnd : public FrontEnd {
  public:
    explicit QuietFrontEnd(bool quiet) : ui_(&std::cout, quiet ? &std::cerr : nullptr) {
        ui_.answer = false;
        // A progress line helps a person at a terminal; a pipe or the journal of a timer
        // gets only whole lines.
        if (quiet && ::isatty(STDERR_FILENO)) {
            ui_.progressOut = &std::cerr;
            ui_.progressColumns = terminalColumns();
        }
    }
    UiPort& ui() override { return ui_; }
    void attach(Program& program) override {
        const platform::Prefix& prefix = program.prefix();
        ui_.hostPathOf = [&prefix](const std::string& path) -> std::optional<std::string> {
            const auto host = platform::hostPath(prefix, path);
            // Only what names a place on the host: its folder is there.
            std::error_code ec;
            if (!host || !fs::is_directory(host->parent_path(), ec)) return std::nullopt;
            return host->string();
        };
    }
    int run(Program& program, const std::function<void()>& start) override {
        start();
        ui_.clearProgress();
        if (program.hasEnded()) return program.exitCode();
        if (!program.closeRequested()) program.Close();
        program.FormCloseQuery();
        program.FormClose();
        return program.exitCode();
    }
    void detach() override { ui_.hostPathOf = nullptr; }

  private:
    HeadlessUi ui_;
};

// Root working on someone else's prefix: what it makes there is given to the prefix's owner,
// and the person should know whose prefix it is.
void sayRootOnUsersPrefix(const fs::path& root) {
    struct stat st {};
    if (::geteuid() != 0 || ::stat(root.c_str(), &st) != 0 || st.st_uid == 0) return;
    const passwd* owner = ::getpwuid(st.st_uid);
    std::cerr << "velmora: running as root on the prefix of "
              << (owner ? std::string(owner->pw_name) : "user " + std::to_string(st.st_uid))
              << ": what Velmora makes in it is given to that user\n";
}

// The environment of the command line's session: prepared, and the request's paths turned
// into its Windows paths. nullopt after printing why not.
std::optional<SessionEnvironment> prepareSession(RunRequest& request, const char* argv0) {
    std::setlocale(LC_ALL, "");
    PreparedEnvironment prepared = prepareEnvironment(request, runningDataFolder(argv0));
    // A typo in a prefix's name makes a new, empty one: never silently.
    if (prepared.made)
        std::cerr << "velmora: made a new prefix in " << request.prefix->string() << '\n';
    if (!prepared.environment) {
        std::cerr << "velmora: " << prepared.error << '\n';
        return std::nullopt;
    }
    sayRootOnUsersPrefix(*request.prefix);
    translatePaths(request, prepared.environment->prefix);
    if (!request.error.empty()) {
        std::cerr << "velmora: " << request.error << '\n';
        return std::nullopt;
    }
    return std::move(prepared.environment);
}

}  // namespace

void startSession(Program& program, const RunRequest& request) {
    // Start-up never reads quiet from the registry: an unattended drive scan sets it first.
    program.chooseForThisRun({.quiet = request.driveScan() && request.quiet});
    program.initTimer();
    if (program.hasEnded() || program.closeRequested()) return;
    if (request.driveScan()) {
        // Start-up loads backup and autoclean; the run's own choice applies to this run only.
        program.chooseForThisRun(
            {.backup = request.backup, .autoclean = request.clean && !request.dryRun});
        program.mainCommands().tickDrives(request.drives);
        program.mainCommands().Collectfiledata1Click();
        if (program.options().quiet) program.Close();
    } else if (request.drop && !request.paths.empty()) {
        // A drop lists the last name first.
        program.mainCommands().scanDropped({request.paths.rbegin(), request.paths.rend()});
    }
}

int runSession(RunRequest& request, const char* argv0, FrontEnd& frontEnd) {
    std::optional<SessionEnvironment> environment = prepareSession(request, argv0);
    if (!environment) return 2;
    platform::SystemClock clock;
    // A missing named path is scanned and reported as a problem; the run still goes on.
    const bool pathsReadable = !request.quietRun() || namedPathsReadable(request.hostPaths);
    request.unreadablePaths = !pathsReadable;
    for (;;) {
        std::optional<NextSession> next;
        {
            ProgramSetup setup{environment->prefix, environment->localpath,
                               databasePasswordSetting(), request};
            Program program(std::move(setup), environment->registry(), clock, frontEnd.ui());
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
            next = frontEnd.nextSession();
            if (!next) {
                if (!request.quietRun()) return code;
                const int status = quietRunStatus(program, pathsReadable);
                // Every quiet scan that ran (not the updater's start, nor a failed start-up)
                // says in one line what it did.
                if (request.quiet && !request.update && program.scanCommands().scandlg &&
                    program.exitCode() != 2)
                    endQuietScan(summarizeScan(program), std::cout);
                return status;
            }
        }
        // The program of the last environment is gone, and with it its locks.
        request = std::move(next->request);
        environment = std::move(next->environment);
    }
}

int runQuietSession(RunRequest& request, const char* argv0) {
    QuietFrontEnd frontEnd(request.quietRun());
    return runSession(request, argv0, frontEnd);
}

}  // namespace velmora
