// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/updatemain.h"

#include <unistd.h>

#include <iostream>
#include <system_error>

#include "environment/paths.h"
#include "environment/prefix.h"
#include "log/sessionlog.h"
#include "platform/ownership.h"
#include "platform/prefixlock.h"
#include "platform/result.h"
#include "registry/registry.h"
#include "settings/options.h"
#include "update/trustedkeys.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "Usage: velmora-update [--prefix DIR] [--check | --rollback] [--silent]\n"
    "Brings the prefix's trojan database up to date from the mirrors of the options.\n"
    "  --prefix DIR  the prefix (default: VELMORA_PREFIX, else ~/.local/share/velmora/prefix)\n"
    "  --check       only say whether a newer database is available\n"
    "  --rollback    go back to the database kept before the last update\n"
    "  --silent      no progress, only the result\n"
    "  --machine     progress as lines for a window: stage, progress, result\n"
    "Exit status: 0 updated or already current, 1 no mirror could be reached,\n"
    "2 a database was refused or something here failed.\n";

// Progress on a terminal: a line rewritten in place on standard error.
class TerminalObserver : public UpdateObserver {
  public:
    // `show` is decided once by the caller; when it is false every call does nothing.
    explicit TerminalObserver(bool show) : show_(show) {}
    void stage(const std::string& text) override {
        if (!show_) return;
        // A progress line still open is ended first, so the stage text starts on a line of its
        // own.
        endLine();
        std::cerr << text << '\n';
    }
    void progress(uint64_t done, uint64_t total) override {
        // An unknown total (0) prints nothing, which also keeps the percentage from dividing by
        // zero. The carriage return rewrites the same line, and open_ marks that it has no newline
        // yet.
        if (!show_ || total == 0) return;
        std::cerr << "\r  " << done << " of " << total << " bytes (" << done * 100 / total << "%)"
                  << std::flush;
        open_ = true;
    }
    // Called by stage and once after the run, before the outcome is printed.
    void endLine() {
        if (open_) std::cerr << '\n';
        open_ = false;
    }

  private:
    bool show_;
    bool open_ = false;
};

// The window's side: one line per event on standard output.
class MachineObserver : public UpdateObserver {
  public:
    void stage(const std::string& text) override { std::cout << "stage " << text << std::endl; }
    void progress(uint64_t done, uint64_t total) override {
        if (total == 0) return;
        const uint64_t percent = done * 100 / total;
        // Only a change of whole percent is printed: a thousand calls that all fall within 42%
        // give one line.
        if (percent == last_) return;
        last_ = percent;
        std::cout << "progress " << percent << std::endl;
    }

  private:
    // 101 is above every percent from 0 to 100, so the first report always prints, even one of 0.
    uint64_t last_ = 101;
};

ProxySetting proxySetting(const proxyrec& proxy) {
    ProxySetting setting;
    // No proxy in the options, or (below) one without an address, leaves the Direct default.
    if (!proxy.useproxy) return setting;
    if (proxy.usedefault) {
        setting.mode = ProxySetting::Mode::System;
        return setting;
    }
    // Without an address there is no proxy of the options' own to go through.
    if (proxy.proxyaddress.empty()) return setting;
    setting.mode = ProxySetting::Mode::Given;
    // Address and port are joined with a colon: "proxy.example" and "8080" give
    // "proxy.example:8080"; with no port the address stands alone.
    setting.address = proxy.proxyaddress + (proxy.proxyport.empty() ? "" : ":" + proxy.proxyport);
    return setting;
}

int fail(const std::string& text) {
    std::cerr << "velmora-update: " << text << '\n';
    // Every failure before or around the run itself exits with kUpdateRefused.
    return kUpdateRefused;
}

// The prefix at `root`, made when missing, and its program folder, where the database is.
platform::Result<fs::path> prepareProgramFolder(const fs::path& root) {
    if (auto error = platform::Prefix::createIfMissing(root)) {
        return platform::fail("cannot prepare the prefix " + root.string() + ": " + *error);
    }
    const platform::Prefix prefix(root);
    const auto folder = platform::hostPath(prefix, platform::kProgramDirectory);
    if (!folder) return platform::fail("the prefix " + root.string() + " has no drive C:");
    std::error_code ec;
    // Errors land in `ec` and are not returned here: the path is given either way.
    fs::create_directories(*folder, ec);
    return *folder;
}

// One updater per prefix: a second one would race for the same files.
platform::Result<platform::PrefixLock> takeUpdaterLock(const fs::path& programFolder,
                                                       const fs::path& root) {
    auto lock = platform::PrefixLock::open(programFolder, "velmora-update.lock",
                                           platform::PrefixLock::Access::ReadWrite);
    if (!lock) return lock;
    // The lock file gets the same treatment as the database in install, through the open
    // descriptor, before it is locked.
    platform::adoptFolderOwner(lock->fd(), lock->file());
    // When tryLock fails the run ends at once with the message below; it is not tried again.
    if (!lock->tryLock(platform::PrefixLock::Kind::Exclusive)) {
        return platform::fail("another velmora-update is working on the prefix " + root.string() +
                              ".");
    }
    return lock;
}

UpdateSettings updateSettings(const fs::path& programFolder, const optionsrec& options) {
    UpdateSettings settings;
    settings.programFolder = programFolder;
    settings.mirrors = splitMirrors(options.updatemirrors);
    settings.proxy = proxySetting(options.proxy);
    settings.keyFolders = trustedKeyFolders();
    return settings;
}

// The window reads one result line; a terminal gets the sentence, on standard error when the
// run did not succeed.
void tellOutcome(const UpdateOutcome& outcome, bool machine) {
    if (machine) {
        std::cout << "result " << outcome.status << ' ' << outcome.sentence << std::endl;
    } else if (outcome.status == kUpdateOk) {
        std::cout << outcome.sentence << '\n';
    } else {
        std::cerr << "velmora-update: " << outcome.sentence << '\n';
    }
}

// The run on the prefix at `root`, as whoever may work on it.
int updatePrefix(const UpdateRequest& request, const fs::path& root) {
    // The lock is taken before the options are read or anything is written, and `lock` lives until
    // this function returns, so it covers the whole of runUpdate.
    const auto folder = prepareProgramFolder(root);
    if (!folder) return fail(folder.error());
    const auto lock = takeUpdaterLock(*folder, root);
    if (!lock) return fail(lock.error());

    const platform::Prefix prefix(root);
    platform::Registry registry(prefix);
    optionsrec options;
    LoadOptions(registry, platform::kProgramDirectory, options);
    // The lambda holds `options` by reference, so options must outlive sessionLog, which its
    // earlier declaration here ensures.
    SessionLog sessionLog(prefix,
                          [&options]() -> const logoptionsrec& { return options.logoptions; });

    // Progress goes to the terminal only when neither --silent nor --machine is given and standard
    // error is a terminal; --machine always uses MachineObserver, whatever --silent says.
    TerminalObserver terminal(!request.silent && !request.machine && ::isatty(STDERR_FILENO));
    MachineObserver window;
    UpdateObserver& observer = request.machine ? static_cast<UpdateObserver&>(window) : terminal;
    const UpdateOutcome outcome =
        runUpdate(updateSettings(*folder, options), request.mode, observer,
                  [&](const std::string& line) { sessionLog.WriteLog(line); });
    // Ends a progress line left open by the last progress call, so the outcome starts on a line of
    // its own; in machine mode open_ was never set and nothing is written.
    terminal.endLine();
    tellOutcome(outcome, request.machine);
    return outcome.status;
}

}  // namespace

UpdateRequest parseUpdateCommandLine(int argc, char** argv) {
    UpdateRequest request;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--prefix" || arg.starts_with("--prefix=")) {
            // "--prefix" is 8 characters, so a longer argument is the joined "--prefix=DIR" form,
            // and substr(9) is what follows the equals sign.
            const bool joined = arg.size() > 8;
            // Otherwise the next argument is the folder and the loop skips it; "--prefix=" or a
            // bare "--prefix" at the end give an empty folder and the error below.
            const std::string folder = joined ? arg.substr(9) : i + 1 < argc ? argv[++i] : "";
            if (folder.empty()) {
                request.error = "--prefix needs a folder";
                return request;
            }
            request.prefix = fs::path(folder);
        } else if (arg == "--check") {
            // --check and --rollback set the same field, so the last one given wins.
            request.mode = UpdateMode::Check;
        } else if (arg == "--rollback") {
            request.mode = UpdateMode::Rollback;
        } else if (arg == "--silent" || arg == "/silent") {
            request.silent = true;
        } else if (arg == "--machine") {
            request.machine = true;
        } else if (arg == "--help" || arg == "-h") {
            request.help = true;
            return request;
        } else if (arg == "--version") {
            request.version = true;
            return request;
        } else {
            request.error = "unknown argument " + arg;
            return request;
        }
    }
    return request;
}

int runUpdater(const UpdateRequest& request) {
    if (request.help) {
        std::cout << kUsage;
        return kUpdateOk;
    }
    if (request.version) {
        std::cout << "velmora-update " VELMORA_VERSION "\n";
        return kUpdateOk;
    }
    if (!request.error.empty()) {
        std::cerr << "velmora-update: " << request.error << "\n" << kUsage;
        return kUpdateRefused;
    }

    // Without --prefix, request.prefix is empty and choose picks the default that the usage text
    // names.
    const fs::path root = platform::Prefix::choose(request.prefix);
    // Root updating a user's prefix does it as that user: links the user placed in the
    // prefix then lead nowhere the user could not go, and what is made there is theirs.
    if (const auto owner = platform::otherOwner(root)) {
        // The status of the run as the owner becomes the exit status; only when switching to the
        // owner fails does this process report the failure itself, with kUpdateRefused.
        const auto ended =
            platform::runAsUser(*owner, [&](int) { return updatePrefix(request, root); });
        if (!ended)
            return fail("cannot update the prefix " + root.string() +
                        " as its owner: " + ended.error() + ".");
        return ended->status;
    }
    return updatePrefix(request, root);
}

}  // namespace velmora
