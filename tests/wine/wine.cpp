// SPDX-License-Identifier: GPL-3.0-or-later
#include "wine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// The process's own environment, which environment() walks to build each child's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace velmora::test {

namespace {

// Splits PATH at each colon and returns the first directory entry holding an executable `program`;
// with PATH unset it searches "/usr/bin:/bin". Empty entries are skipped: for PATH "/a::/b" it
// tries "/a/wine64", passes over the empty entry (end is 0) and then tries "/b/wine64".
std::optional<fs::path> onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t end = rest.find(':') == std::string_view::npos ? rest.size() : rest.find(':');
        const fs::path candidate = fs::path(rest.substr(0, end)) / program;
        if (end > 0 && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        // On the last entry `end` equals the remaining size, so end + 1 would step past it; the
        // min leaves `rest` empty and the loop ends.
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return std::nullopt;
}

// Tries the names in the order given, so the call's order sets the preference; a name starting
// with '/' is checked as it stands and any other name is looked up on PATH.
std::optional<fs::path> firstOf(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (name[0] == '/') {
            if (::access(name, X_OK) == 0) return fs::path(name);
        } else if (auto found = onPath(name)) {
            return found;
        }
    }
    return std::nullopt;
}

// Monotonic milliseconds, so a change of the wall clock cannot stretch or cut short a deadline in
// exec().
int64_t nowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Owns the strings and a null-terminated array of pointers into them, in the form posix_spawn
// takes for argv and envp; the pointers stay valid only while `text` is left unchanged.
struct Argv {
    std::vector<std::string> text;
    std::vector<char*> ptrs;
    explicit Argv(std::vector<std::string> strings) : text(std::move(strings)) {
        for (std::string& s : text) ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
    }
};

}  // namespace

// Both programs must be found; if either is missing the result is nullopt, and the reason is
// stored only when `why` is not null.
std::optional<Wine> Wine::find(std::string* why) {
    Wine wine;
    auto loader = firstOf({"wine64", "/usr/lib/wine/wine64", "wine"});
    auto server = firstOf({"wineserver", "/usr/lib/wine/wineserver64", "wineserver64"});
    if (!loader || !server) {
        if (why) {
            *why =
                "Wine is not installed (no wine64 or wine on PATH, no /usr/lib/wine/wine64, "
                "or no wineserver); scripts/install-deps.sh installs Debian's wine64";
        }
        return std::nullopt;
    }
    wine.loader_ = *loader;
    wine.server_ = *server;
    return wine;
}

// Runs with an empty prefix, so no WINEPREFIX is set; if the run fails, the text returned is the
// spawn error or the timeout note instead of a version.
std::string Wine::version() const {
    WineRun run = exec(loader_, {"--version"}, {}, 60);
    while (!run.output.empty() && run.output.back() == '\n') run.output.pop_back();
    return run.output;
}

// Drops the caller's display and Wine variables before adding fixed ones, so the host's own
// settings cannot change how the child runs; with an empty prefix no WINEPREFIX is added and Wine
// uses its default.
std::vector<std::string> Wine::environment(const fs::path& prefix) const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        // An entry without '=' makes find return npos, so the whole entry counts as the name.
        const std::string_view name = entry.substr(0, entry.find('='));
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "WINEPREFIX" ||
            name == "WINEDEBUG" || name == "WINEDLLOVERRIDES" || name == "WINEDLLPATH")
            continue;
        env.emplace_back(entry);
    }
    if (!prefix.empty()) env.push_back("WINEPREFIX=" + prefix.string());
    env.push_back("WINEDEBUG=-all");
    env.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
    return env;
}

// Standard output and standard error share one pipe, so their order in `output` is the order in
// which the child wrote them; the wait ends when the process ends or at the deadline, whichever
// comes first.
WineRun Wine::exec(const fs::path& program, const std::vector<std::string>& args,
                   const fs::path& prefix, int timeoutSeconds) const {
    WineRun run;
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    Argv argv(std::move(all));
    Argv envp(environment(prefix));
    int fds[2];
    // O_CLOEXEC keeps both ends out of the child except through the dup2 actions below; if the
    // pipe cannot be made, the result has exit code -1 and no output.
    if (::pipe2(fds, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With standard input at /dev/null, a program that asks for input reads end of file instead of
    // waiting forever.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);  // its own group, so a hung run can be ended whole
    // The group set above takes effect only with this flag; group 0 makes the child's pid its
    // group id, which is what kill(-pid) relies on.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const int rc =
        ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.ptrs.data(), envp.ptrs.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    // A spawn failure leaves exitCode at -1 and puts the error text in `output`.
    if (rc != 0) {
        ::close(fds[0]);
        run.output = std::strerror(rc);
        return run;
    }
    // Wine's own services keep a copy of the output pipe open; the run ends with its process.
    const int64_t deadline = nowMs() + int64_t(timeoutSeconds) * 1000;
    // A timeout of 60 s gives a deadline 60000 ms after now.
    int status = 0;
    bool ended = false;
    // Each pass waits at most 100 ms for output and then checks without blocking whether the child
    // has ended, so both the pipe and the exit are watched.
    while (!ended && nowMs() < deadline) {
        pollfd entry{fds[0], POLLIN, 0};
        if (::poll(&entry, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n > 0) run.output.append(buffer, size_t(n));
            // Once all writers are gone, poll reports the pipe ready every time; the sleep keeps
            // the loop from spinning until the exit shows.
            if (n == 0) ::usleep(100 * 1000);  // all writers gone; wait for the exit
        }
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    // On timeout the whole process group gets SIGKILL and is reaped; exitCode stays -1 and the
    // note marks the output as cut short.
    if (!ended) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        run.output += "\n(stopped after " + std::to_string(timeoutSeconds) + " s)";
    } else {
        // A signal death is reported as 128 plus the signal number, as shells do: SIGKILL (9)
        // gives 137.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // What is still in the pipe belongs to this run.
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, size_t(n));
    ::close(fds[0]);
    return run;
}

WineRun Wine::run(const fs::path& prefix, const std::vector<std::string>& args,
                  int timeoutSeconds) const {
    return exec(loader_, args, prefix, timeoutSeconds);
}

// The result is the loader's own; the wait for the server afterwards only ensures the prefix's
// Wine processes have ended.
WineRun Wine::runAndWait(const fs::path& prefix, const std::vector<std::string>& args,
                         int timeoutSeconds) const {
    WineRun run = exec(loader_, args, prefix, timeoutSeconds);
    waitForServer(prefix);
    return run;
}

// Unlike exec(), the child gets no group of its own and its output is discarded; on failure it
// returns -1 and leaves *input untouched, otherwise the caller owns *input and the pid and must
// close and reap them.
pid_t Wine::start(const fs::path& prefix, const std::vector<std::string>& args, int* input) const {
    std::vector<std::string> all{loader_.string()};
    all.insert(all.end(), args.begin(), args.end());
    Argv argv(std::move(all));
    Argv envp(environment(prefix));
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc =
        ::posix_spawn(&pid, loader_.c_str(), &actions, nullptr, argv.ptrs.data(), envp.ptrs.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        return -1;
    }
    *input = fds[1];
    return pid;
}

// The result is ignored; the 300 s limit bounds the wait when a server does not end.
void Wine::waitForServer(const fs::path& prefix) const {
    exec(server_, {"-w"}, prefix, 300);
}

// `-k` asks the server to end the prefix's processes and `-w` then waits, so the call returns only
// once the server is gone.
void Wine::killServer(const fs::path& prefix) const {
    exec(server_, {"-k"}, prefix, 60);
    exec(server_, {"-w"}, prefix, 60);
}

}  // namespace velmora::test
