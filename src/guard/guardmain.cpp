// SPDX-License-Identifier: GPL-3.0-or-later
#include "guard/guardmain.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <unordered_set>
#include <vector>

#include "desktop/desktopnotification.h"
#include "desktop/guardlock.h"
#include "environment/paths.h"
#include "environment/prefix.h"
#include "environment/windowsfiles.h"
#include "guard/accesswatch.h"
#include "guard/folderwatch.h"
#include "guard/guardengine.h"
#include "guard/guardfinds.h"
#include "qdb/dbpassword.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Printed to standard output for --help, and to standard error after the message when the command
// line is bad.
constexpr const char* kUsage =
    "Usage: velmora-guard [--prefix DIR]               watch the prefix's folders\n"
    "       velmora-guard [--prefix DIR] --system MOUNT...  deny opening trojans (root)\n"
    "       velmora-guard [--prefix DIR] --status          say whether a guard runs\n"
    "\n"
    "Checks files for trojans as they arrive, with the options and the trojan database of\n"
    "the prefix (--prefix, else VELMORA_PREFIX, else ~/.local/share/velmora/prefix).\n"
    "See velmora-guard(1).\n";

// Filled by parse in one pass; a non-empty error means the other fields are partial and must not
// be used.
struct GuardRequest {
    std::optional<fs::path> prefix;
    bool status = false;
    bool help = false;
    bool version = false;
    std::vector<fs::path> mounts;  // --system
    bool system = false;
    std::string error;
};

// Stops at the first bad argument. Mount folders are taken only after --system and only when they
// do not start with a dash, so "--system /mnt /srv" gives two mounts while "/mnt --system" is an
// unknown argument.
GuardRequest parse(int argc, char** argv) {
    GuardRequest request;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--prefix") {
            if (i + 1 >= argc) {
                request.error = "--prefix needs a folder";
                return request;
            }
            request.prefix = fs::path(argv[++i]);
        } else if (arg == "--status") {
            request.status = true;
        } else if (arg == "--help" || arg == "-h") {
            request.help = true;
        } else if (arg == "--version") {
            request.version = true;
        } else if (arg == "--system") {
            request.system = true;
        } else if (request.system && !arg.starts_with("-")) {
            request.mounts.emplace_back(arg);
        } else {
            request.error = "unknown argument " + arg;
            return request;
        }
    }
    // Checked after the loop, so other options may stand between --system and its mounts, as in
    // --system --prefix DIR /mnt.
    if (request.system && request.mounts.empty()) request.error = "--system needs a mount";
    return request;
}

std::string localTime(std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char text[64];
    // The formatted text is 19 characters, well within the 64-byte buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

int printStatus(const fs::path& root) {
    const auto holder = desktop::GuardLock::holder(root);
    if (!holder) {
        std::cout << "No guard runs on the prefix " << root.string() << ".\n";
        return 3;  // as systemctl is-active says "inactive"
    }
    std::cout << "A guard runs on the prefix " << root.string();
    // A holder without a process id still counts as running; only its start time and process are
    // left out.
    if (holder->pid > 0)
        std::cout << " since " << localTime(holder->since) << " (process " << holder->pid << ")";
    std::cout << ".\n";
    return 0;
}

// The guard's own work is never checked: the undo records it fills (and builds) and the
// folders the scan engine unpacks archives into.
std::function<bool(const fs::path&)> ownFolders(const GuardEngine& engine) {
    // These paths are copied into the closure below, so the returned check keeps its own copies.
    // When the temp folder has no host path it stays empty, and under() then never matches it.
    const fs::path undo = engine.programFolder() / "Undo";
    const fs::path staging = engine.stagingFolder();
    const fs::path temp = platform::hostPath(engine.prefix(), platform::tempFolder(engine.prefix()))
                              .value_or(fs::path());
    return [undo, staging, temp](const fs::path& path) {
        // Only the first part below the temp folder must match: vr, an optional $, then exactly
        // four digits, as in vr$0123; everything deeper in such a folder is skipped too.
        static const std::regex kExtractFolder(R"(vr\$?[0-9]{4})");
        const auto under = [&](const fs::path& folder, fs::path* first) {
            if (folder.empty()) return false;
            const fs::path rel = path.lexically_relative(folder);
            // lexically_relative gives an empty path when the two cannot be related, and one
            // starting with .. when path lies outside folder; both mean not under it. The folder
            // itself gives . and counts as under.
            if (rel.empty() || *rel.begin() == "..") return false;
            if (first) *first = *rel.begin();
            return true;
        };
        fs::path first;
        if (under(undo, nullptr) || under(staging, nullptr)) return true;
        return under(temp, &first) && std::regex_match(first.string(), kExtractFolder);
    };
}

class SignalFd {
  public:
    // The three signals are blocked before the descriptor is made, so instead of taking their
    // default action, which ends the process, they wait to be read from fd_.
    SignalFd() {
        sigemptyset(&set_);
        for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set_, sig);
        ::sigprocmask(SIG_BLOCK, &set_, nullptr);
        // Non-blocking, so take() returns at once when nothing is pending instead of stalling the
        // check loop.
        fd_ = ::signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~SignalFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    // The signal received, 0 when none.
    int take() {
        signalfd_siginfo info{};
        // A failed read, such as EAGAIN when nothing waits, counts as no signal.
        if (::read(fd_, &info, sizeof info) != sizeof info) return 0;
        return static_cast<int>(info.ssi_signo);
    }

  private:
    sigset_t set_;
    int fd_ = -1;
};

// Only the three signals SignalFd blocks have names; any other number is spelled out.
std::string signalName(int sig) {
    switch (sig) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "signal " + std::to_string(sig);
    }
}

// The files below `folders` changed (written, moved in) at `since` or later.
std::vector<fs::path> changedSince(const std::vector<fs::path>& folders, std::time_t since,
                                   const std::function<bool(const fs::path&)>& skip) {
    std::vector<fs::path> files;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        auto it = fs::recursive_directory_iterator(
            folder, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            struct stat st {};
            // lstat is used so a symbolic link is neither followed nor queued; skip() prunes the
            // guard's own folders, and an iteration error ends the walk of that folder.
            if (::lstat(it->path().c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode) && skip(it->path())) {
                it.disable_recursion_pending();
            } else if (S_ISREG(st.st_mode) && st.st_ctim.tv_sec >= since) {
                files.push_back(it->path());
            }
        }
    }
    return files;
}

// `previousStart`: when the guard before on the prefix started, if it did not end in order.
int runUserMode(GuardEngine& engine, SignalFd& signals, std::optional<std::time_t> previousStart) {
    // The same skip check serves the watch, the rescan since an unfinished run, and the batches
    // below.
    const auto skip = ownFolders(engine);
    FolderWatch watch(skip);
    std::string error;
    if (!watch.open(error)) {
        engine.WriteLog("Guard: cannot watch folders: " + error);
        std::cerr << "velmora-guard: cannot watch folders: " << error << '\n';
        // Exit code 2, as for the other start-up failures; both the log and standard error get the
        // reason.
        return 2;
    }
    FolderWatch::Changes changes;
    const std::vector<fs::path> folders = engine.watchedFolders();
    std::vector<fs::path> anchors = folders;
    // The program folder joins the anchors handed to the engine, though below it is added to the
    // watch without recursion.
    anchors.push_back(engine.programFolder());
    engine.anchorWatchedFolders(anchors);
    std::string names;
    for (const fs::path& folder : folders) {
        // What cannot be watched is said in the notes.
        (void)watch.add(folder, true, changes);
        names += (names.empty() ? "" : ", ") + folder.string();
    }
    // A replaced database is seen wherever its folder is.
    if (const platform::Status watched = watch.add(engine.programFolder(), false, changes);
        !watched)
        changes.notes.push_back("Guard: the program folder " + engine.programFolder().string() +
                                " cannot be watched: " + watched.error() +
                                "; a replaced trojan database is not loaded until the guard "
                                "starts again.");
    watch.noteUnwatched(changes);
    engine.WriteLog("Guard: started in user mode, watching " + names + " (" +
                    std::to_string(watch.watchCount()) + " folders).");
    // What a guard stopped on the way left undone is done first: a move into an undo record
    // is finished, or the file is checked again where it is.
    for (const fs::path& file : engine.finishUnfinishedMoves()) changes.files.push_back(file);
    // A guard killed may have been stopped anywhere in a check, before anything said so: the
    // files that came since it started are checked again.
    if (previousStart) {
        engine.WriteLog(
            "Guard: the guard before did not end in order; the files changed since it started (" +
            localTime(*previousStart) + ") are checked again.");
        for (fs::path& file : changedSince(folders, *previousStart, skip))
            changes.files.push_back(std::move(file));
    }
    // Fetched once; a change naming this path reloads the database instead of being checked as a
    // file.
    const fs::path database = engine.databaseFile();

    // Index 0 is the signal descriptor and 1 the watch; the tests after poll rely on this order.
    std::vector<pollfd> fds = {{signals.fd(), POLLIN, 0}, {watch.fd(), POLLIN, 0}};
    for (;;) {
        // Notes gathered during setup, including those of noteUnwatched, are written here on the
        // loop's first pass.
        for (const std::string& note : changes.notes) engine.WriteLog(note);
        changes.notes.clear();
        // Folders first, then files, each path once per batch (its events were all read
        // before it is checked), and the queue read anew between files so the kernel's stays
        // short. A signal is heeded between files: a long burst does not hold up the end.
        while (!changes.folders.empty() || !changes.files.empty()) {
            if (!changes.folders.empty()) {
                const fs::path folder = changes.folders.front();
                // A new folder is walked in full and its regular files, not links to them, are
                // queued; folders are drained before any file batch starts.
                changes.folders.erase(changes.folders.begin());
                std::error_code ec;
                auto it = fs::recursive_directory_iterator(
                    folder, fs::directory_options::skip_permission_denied, ec);
                for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                    if (it->is_directory(ec) && skip(it->path())) {
                        it.disable_recursion_pending();
                    } else if (!it->is_symlink(ec) && it->is_regular_file(ec)) {
                        changes.files.push_back(it->path());
                    }
                }
                continue;
            }
            std::vector<fs::path> files;
            // Swapping leaves changes.files empty, so files that watch.read adds while this batch
            // runs wait for the next batch, and the seen set removes duplicates only within one
            // batch.
            files.swap(changes.files);
            engine.newBatch();
            std::unordered_set<std::string> seen;
            for (const fs::path& file : files) {
                if (!seen.insert(file.string()).second) continue;
                // Compared before skip(): the database file is reloaded, never checked.
                if (file == database) {
                    engine.reloadDatabase();
                    continue;
                }
                if (skip(file)) continue;
                engine.check(file);
                // Reading the watch after each file keeps the kernel's queue short; new folders
                // and files land in changes for later.
                watch.read(changes);
                if (const int sig = signals.take()) {
                    engine.WriteLog("Guard: stopped by " + signalName(sig) + ".");
                    return 0;
                }
            }
            for (const std::string& note : changes.notes) engine.WriteLog(note);
            changes.notes.clear();
        }
        // Nothing to do: sleep until the kernel or a signal says otherwise, no timer.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            if (const int sig = signals.take()) {
                engine.WriteLog("Guard: stopped by " + signalName(sig) + ".");
                return 0;
            }
        }
        // Reached only when no signal was taken, so a pending stop wins over new events.
        if (fds[1].revents & POLLIN) watch.read(changes);
    }
    engine.WriteLog(std::string("Guard: stopped: ") + std::strerror(errno));
    return 2;
}

}  // namespace

int guardMain(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    const GuardRequest request = parse(argc, argv);
    // Usage errors exit 2 and print the usage to standard error; help and version exit 0, and help
    // wins when both are given.
    if (!request.error.empty()) {
        std::cerr << "velmora-guard: " << request.error << "\n" << kUsage;
        return 2;
    }
    if (request.help) {
        std::cout << kUsage;
        return 0;
    }
    if (request.version) {
        std::cout << "velmora-guard " << VELMORA_VERSION << '\n';
        return 0;
    }
    const fs::path root = platform::Prefix::choose(request.prefix);
    // Status is answered before the prefix is checked for, so it works when no prefix exists; it
    // exits 3 when no guard runs.
    if (request.status) return printStatus(root);
    std::error_code ec;
    // A prefix is taken to exist only when its dosdevices folder does; a failed check reads as
    // missing.
    if (!fs::is_directory(root / "dosdevices", ec)) {
        std::cerr << "velmora-guard: there is no prefix at " << root.string()
                  << " (run velmora once to make it)\n";
        return 2;
    }
    // Signals are taken before anything runs: a SIGTERM while loading ends the guard in order.
    SignalFd signals;
    const desktop::GuardLock lock(root);
    // Exit code 1 marks a guard already running, apart from the code 2 of the other failures.
    if (!lock.held()) {
        std::cerr << "velmora-guard: a guard already runs on the prefix " << root.string() << '\n';
        return 1;
    }
    const platform::Prefix prefix(root);
    const char* password = std::getenv("VELMORA_DB_PASSWORD");
    // VELMORA_DB_PASSWORD replaces the default database password whenever the variable is set.
    GuardEngine engine(prefix, password ? password : kDefaultDatabasePassword,
                       desktop::sendDesktopNotification);
    if (!engine.load()) {
        std::cerr << "velmora-guard: unable to load the trojan database "
                  << engine.databaseFile().string() << '\n';
        return 2;
    }
    // The finds file is emptied only after the database loads, so a failed start leaves the last
    // run's finds in place.
    clearGuardFinds(engine.findsFile());
    // System mode gets only the signal descriptor, not the SignalFd, and the lock stays held until
    // guardMain returns.
    if (request.system) return runSystemMode(engine, request.mounts, signals.fd());
    // previousUnfinished gives the start time of a guard before that did not end in order, which
    // runUserMode uses to check again the files changed since.
    return runUserMode(engine, signals, lock.previousUnfinished());
}

}  // namespace velmora
