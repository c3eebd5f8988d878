// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/sessionstart.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "desktop/guardlock.h"
#include "platform/atomicfile.h"

extern char** environ;

namespace velmora::desktop {

namespace fs = std::filesystem;

namespace {

// A command's outcome as runCommand collects it; the output has its trailing newlines removed.
struct CommandResult {
    int status = -1;  // the exit code; -1 when it could not run or was killed
    std::string output;
};

// Runs a program found on the PATH (no shell), collecting its standard output and error.
CommandResult runCommand(const std::vector<std::string>& args) {
    CommandResult result;
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the program that is run; the dup2 actions below
    // give fd 1 and 2 copies without that flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The p variant searches the PATH for args[0]; argv points into `args`, which must outlive the
    // call.
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        result.output = args[0] + " cannot be run";
        return result;
    }
    // Reads until end of file, which comes once every process holding the write end has closed it;
    // a read cut short by EINTR is retried.
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) result.output.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    // waitpid is retried on EINTR; a child killed by a signal leaves status at -1.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    while (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
    return result;
}

std::optional<fs::path> onPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    // Without a PATH the search falls back to /usr/bin and /bin.
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // Empty entries are skipped, not read as the current folder.
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / name;
        // The first folder that holds an executable of that name wins, as in the shell's search.
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

fs::path userUnitFolder() {
    return configHome() / "systemd" / "user";
}
fs::path unitLink() {
    return userUnitFolder() / "default.target.wants" / kGuardUnit;
}
// Tells the unit which prefix to guard.
fs::path unitDropIn() {
    return userUnitFolder() / (std::string(kGuardUnit) + ".d") / "prefix.conf";
}

// A running user service manager listens on its private socket.
bool userManagerRuns() {
    // Both an unset and an empty XDG_RUNTIME_DIR count as no manager.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && *runtime && fs::exists(fs::path(runtime) / "systemd" / "private", ec);
}

// A quoted argument of a desktop entry's Exec key.
std::string execQuoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Inside a quoted Exec argument these characters take a backslash, and the desktop entry's
        // string escaping doubles it again, hence two backslashes.
        if (c == '"' || c == '\\' || c == '`' || c == '$') out += "\\\\";
        // A lone '%' would start a field code, so it is doubled.
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// A quoted word of a unit file: C escapes, and '%' doubled against specifier expansion.
std::string unitQuoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// Lets a caller write return fail(error, text); `error` may be null.
bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Starts the guard in the background, in a session of its own and not this program's child
// (the middle process ends at once), so that it outlives the window. It holds its own lock,
// so a second start ends at once.
bool startGuardNow(const fs::path& program, const fs::path& prefixRoot) {
    // The argument strings are built before fork, because the child may not allocate.
    const std::string programText = program.string();
    const std::string prefixText = prefixRoot.string();
    char* argv[] = {const_cast<char*>(programText.c_str()), const_cast<char*>("--prefix"),
                    const_cast<char*>(prefixText.c_str()), nullptr};
    const pid_t middle = ::fork();
    if (middle < 0) return false;
    if (middle == 0) {
        // Only calls that are safe between fork and exec.
        ::setsid();
        // The grandchild runs the guard; the middle process exits, so the guard is reparented and
        // never becomes this program's zombie.
        if (::fork() != 0) ::_exit(0);
        const int null = ::open("/dev/null", O_RDWR);
        // The guard's standard streams go to /dev/null, so it holds no terminal or pipe of the
        // window.
        for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
        ::execve(argv[0], argv, environ);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // Success only means that the middle process forked; whether the exec of the guard worked is
    // not seen here.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void stopGuardNow(const fs::path& prefixRoot) {
    // SIGTERM goes to whatever process id the lock file names, and only while the lock is held.
    if (const auto holder = GuardLock::holder(prefixRoot); holder && holder->pid > 0)
        ::kill(holder->pid, SIGTERM);
}

// True once the unit is enabled; `startError` says why a running user manager did not start
// it now.
bool enableUnit(const fs::path& prefixRoot, std::string* error, std::string* startError) {
    const std::string dropIn =
        "[Service]\nEnvironment=" + unitQuoted("VELMORA_PREFIX=" + prefixRoot.string()) + "\n";
    std::error_code ec;
    fs::create_directories(unitDropIn().parent_path(), ec);
    if (ec || !platform::writeFileAtomically(unitDropIn(), dropIn))
        return fail(error, "cannot write " + unitDropIn().string());
    const CommandResult enabled = runCommand({"systemctl", "--user", "enable", kGuardUnit});
    if (enabled.status != 0) {
        // A failed enable removes the drop-in just written, leaving no prefix setting for a unit
        // that is not enabled.
        fs::remove(unitDropIn(), ec);
        return fail(error, enabled.output);
    }
    if (userManagerRuns()) {
        // The reload makes the manager read the new drop-in; restart rather than start lets a
        // guard that is already running take the new prefix, and --no-block avoids waiting for it.
        runCommand({"systemctl", "--user", "daemon-reload"});
        const CommandResult started =
            runCommand({"systemctl", "--user", "restart", "--no-block", kGuardUnit});
        if (started.status != 0) *startError = started.output;
    }
    return true;
}

}  // namespace

fs::path configHome() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME is used; otherwise HOME/.config, or /.config when HOME is
    // unset.
    if (config && config[0] == '/') return config;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/") / ".config";
}

fs::path guardAutostartEntry() {
    return configHome() / "autostart" / "velmora-guard.desktop";
}

bool guardStartsWithSession() {
    std::error_code ec;
    // symlink_status makes a dangling wants link still count as enabled.
    return fs::exists(fs::symlink_status(unitLink(), ec)) || fs::exists(guardAutostartEntry(), ec);
}

fs::path guardProgram() {
    std::error_code ec;
    // A guard installed beside this program is preferred over one on the PATH; an empty path means
    // neither was found.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = self.parent_path() / "velmora-guard";
        if (::access(beside.c_str(), X_OK) == 0) return beside;
    }
    return onPath("velmora-guard").value_or(fs::path());
}

bool setGuardStartsWithSession(bool on, const fs::path& prefixRoot, std::string* error) {
    std::error_code ec;
    // Whether systemctl is on the PATH decides whether the unit is tried first.
    const bool systemd = onPath("systemctl").has_value();
    if (!on) {
        bool ok = true;
        // Disabling only when the wants link exists avoids an error where the unit was never
        // enabled.
        if (systemd && fs::exists(fs::symlink_status(unitLink(), ec))) {
            const CommandResult disabled =
                runCommand({"systemctl", "--user", "disable", kGuardUnit});
            if (disabled.status != 0) ok = fail(error, disabled.output);
            if (userManagerRuns()) runCommand({"systemctl", "--user", "stop", kGuardUnit});
        }
        // Both ways of starting are undone whatever systemd said, and the guard running now,
        // however it was started, is sent SIGTERM.
        fs::remove(unitDropIn(), ec);
        fs::remove(guardAutostartEntry(), ec);
        stopGuardNow(prefixRoot);
        return ok;
    }
    // The unit is there once the package is installed; a build run from its folder has none.
    std::string unitError, startError;
    if (systemd && enableUnit(prefixRoot, &unitError, &startError)) {
        // The autostart entry is removed so that the session does not start a second guard beside
        // the unit's.
        fs::remove(guardAutostartEntry(), ec);
        if (!startError.empty())
            return fail(error, "it starts with the next session, but not now: " + startError);
        return true;
    }
    // Without systemd, or when enabling fails, an autostart entry is the fallback; unitError is
    // kept to explain a missing program.
    const fs::path program = guardProgram();
    if (program.empty()) {
        return fail(error, "velmora-guard is not installed" +
                               (unitError.empty() ? std::string() : " (" + unitError + ")"));
    }
    const std::string entry =
        "[Desktop Entry]\nType=Application\nName=Velmora guard\n"
        "Comment=Checks new files for trojans as they arrive\nExec=" +
        execQuoted(program.string()) + " --prefix " + execQuoted(prefixRoot.string()) +
        "\nIcon=velmora\nTerminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
    fs::create_directories(guardAutostartEntry().parent_path(), ec);
    if (ec || !platform::writeFileAtomically(guardAutostartEntry(), entry))
        return fail(error, "cannot write " + guardAutostartEntry().string());
    // The guard is started now only when no guard holds the prefix's lock.
    if (!GuardLock::holder(prefixRoot) && !startGuardNow(program, prefixRoot))
        return fail(error, "cannot start " + program.string());
    return true;
}

}  // namespace velmora::desktop
