// SPDX-License-Identifier: GPL-3.0-or-later
// The prefix's own Wine, found beside the server that runs for the prefix, and one program run
// through it with its output captured.

#include "environment/wineprogram.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "environment/wineserver.h"
#include "platform/limits.h"

extern char** environ;

namespace velmora::platform {

namespace fs = std::filesystem;

namespace {

bool executable(const fs::path& path) {
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

std::optional<fs::path> onPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t end = std::min(rest.find(':'), rest.size());
        // An empty or relative entry would find a program in whatever folder we stand in.
        if (end > 0 && rest.front() == '/') {
            const fs::path candidate = fs::path(rest.substr(0, end)) / program;
            if (executable(candidate)) return candidate;
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return std::nullopt;
}

// The program of the Wine server whose working folder is one of the prefix's server folders:
// a server changes into its folder for as long as it runs.
std::optional<fs::path> runningServerProgram(const fs::path& prefixRoot) {
    const std::vector<fs::path> folders = wineServerDirectories(prefixRoot);
    if (folders.empty()) return std::nullopt;
    DIR* proc = ::opendir("/proc");
    if (!proc) return std::nullopt;
    std::optional<fs::path> found;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string_view pid(entry->d_name);
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string_view::npos) continue;
        std::error_code ec;
        const fs::path cwd = fs::read_symlink(fs::path("/proc") / pid / "cwd", ec);
        if (ec) continue;
        bool ours = false;
        for (const fs::path& folder : folders) ours = ours || cwd == folder;
        if (!ours) continue;
        const fs::path exe = fs::read_symlink(fs::path("/proc") / pid / "exe", ec);
        if (!ec && exe.filename().string().starts_with("wineserver")) {
            found = exe;
            break;
        }
    }
    ::closedir(proc);
    return found;
}

int64_t nowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Reads what is there without blocking; false once the writers are gone.
bool drain(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (into.size() < kWineProgramOutputLimit) into.append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0;  // EAGAIN: open still; 0: ended
    }
}

}  // namespace

std::optional<fs::path> prefixWineLoader(const Prefix& prefix, std::string* why) {
    // Only a server that is really there: a lock held by anything else tells of no Wine that
    // could take the change, and a Wine started now would set up a prefix of its own there.
    const auto server = runningServerProgram(prefix.root());
    if (!server) {
        if (why) *why = "no process of the Wine server that holds the prefix was found";
        return std::nullopt;
    }
    // Debian keeps wineserver64 beside wine64 in /usr/lib/wine; a plain installation keeps
    // wineserver beside wine.
    const fs::path folder = server->parent_path();
    for (const char* loader : {"wine64", "wine"}) {
        if (executable(folder / loader)) return folder / loader;
    }
    for (const char* loader : {"wine", "wine64"}) {
        if (auto found = onPath(loader)) return found;
    }
    if (why) *why = "Wine is not installed (no wine or wine64 on PATH)";
    return std::nullopt;
}

WineProgramRun runWineProgram(const fs::path& loader, const Prefix& prefix,
                              const std::vector<std::string>& args, int timeoutSeconds) {
    WineProgramRun run;
    std::vector<std::string> argvText{loader.string()};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<std::string> envText;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        // The prefix is ours to name; a window or an installer dialog would only stand in
        // the way of a program that has nothing to show.
        if (name == "WINEPREFIX" || name == "WINEDEBUG" || name == "WINEDLLOVERRIDES" ||
            name == "DISPLAY" || name == "WAYLAND_DISPLAY")
            continue;
        envText.emplace_back(entry);
    }
    envText.push_back("WINEPREFIX=" + prefix.root().string());
    envText.push_back("WINEDEBUG=-all");
    envText.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
    std::vector<char*> argv, envp;
    for (std::string& s : argvText) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        run.errors = std::strerror(errno);
        return run;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        run.errors = std::strerror(errno);
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        ::close(out[0]);
        ::close(err[0]);
        run.errors = loader.string() + ": " + std::strerror(rc);
        return run;
    }
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    ::fcntl(err[0], F_SETFL, O_NONBLOCK);
    // A Wine service the run starts may keep the pipes open after it ends: the run is over
    // when its own process is.
    const int64_t deadline = nowMs() + int64_t(timeoutSeconds) * 1000;
    int status = 0;
    bool ended = false;
    bool outOpen = true, errOpen = true;
    while (!ended && nowMs() < deadline) {
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        if (::poll(fds, 2, 50) > 0) {
            if (outOpen && fds[0].revents) outOpen = drain(out[0], run.output);
            if (errOpen && fds[1].revents) errOpen = drain(err[0], run.errors);
        }
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.errors += "(ended after " + std::to_string(timeoutSeconds) + " seconds)";
    } else if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    drain(out[0], run.output);
    drain(err[0], run.errors);
    ::close(out[0]);
    ::close(err[0]);
    return run;
}

}  // namespace velmora::platform
