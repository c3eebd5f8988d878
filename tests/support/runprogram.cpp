// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/runprogram.h"
#include "environment/startprogram.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

// The process's own environment, a NULL-terminated array of "NAME=value" strings, copied into each
// child's environment below.
extern char** environ;

namespace velmora::test {

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, bool apartErrors) {
    // The program is found in the build's binary folder by plain concatenation of the folder, a
    // slash and `program`.
    return runHostProgram(std::string(VELMORA_BINARY_DIR) + "/" + program, args, env, apartErrors);
}

ProgramRun runHostProgram(const std::string& path, const std::vector<std::string>& args,
                          const std::vector<std::string>& env, bool apartErrors) {
    ProgramRun run;
    // argv[0] is the full path; the char* vectors point into argvText and envText, so those
    // strings must outlive the spawn call.
    std::vector<std::string> argvText{path};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    // A given entry replaces the inherited one of its name.
    const auto named = [&env](const std::string& entry) {
        // The name keeps its '=', so "HOME=/tmp" replaces an inherited "HOME=/root" but not
        // "HOMEDIR=x". An entry without '=' gives an empty name, which every given entry starts
        // with, so such an entry is dropped whenever `env` is not empty.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        for (const std::string& given : env) {
            if (given.rfind(name, 0) == 0) return true;
        }
        return false;
    };
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        if (!named(*e)) envText.emplace_back(*e);
    }
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    int errorFds[2] = {-1, -1};
    if (::pipe(fds) != 0) return run;
    if (apartErrors && ::pipe(errorFds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // Without `apartErrors` both streams share one pipe, so their text lands in `output` in the
    // order the program wrote it.
    posix_spawn_file_actions_adddup2(&actions, apartErrors ? errorFds[1] : fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (apartErrors) posix_spawn_file_actions_addclose(&actions, errorFds[0]);
    // Standard input is /dev/null, so a program that reads it gets end of file at once instead of
    // waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    pid_t pid = 0;
    // posix_spawn runs `path` as given, with no PATH search, and reports failure as its return
    // value rather than through errno.
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (apartErrors) ::close(errorFds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        if (apartErrors) ::close(errorFds[0]);
        // A failed spawn leaves exitCode at -1 and puts the error text in `output`.
        run.output = std::strerror(rc);
        return run;
    }
    // Both pipes at once: a program that fills one while the other is read would stall.
    std::vector<pollfd> open{{fds[0], POLLIN, 0}};
    if (apartErrors) open.push_back({errorFds[0], POLLIN, 0});
    while (!open.empty()) {
        // No timeout: the loop waits for as long as the program keeps a pipe open.
        if (::poll(open.data(), open.size(), -1) < 0) break;
        // Walking backwards lets an entry be erased without skipping the one after it.
        for (size_t i = open.size(); i-- > 0;) {
            if (open[i].revents == 0) continue;
            char buffer[4096];
            // End of file, or a read error, closes that pipe and stops polling it; a hang-up also
            // wakes poll, so a closed pipe always reaches this read.
            const ssize_t n = ::read(open[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (open[i].fd == fds[0] ? run.output : run.errors).append(buffer, n);
            } else {
                ::close(open[i].fd);
                open.erase(open.begin() + i);
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program killed by a signal reports 128 plus its number, as shells do: SIGKILL (9) gives
    // 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

pid_t startProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env) {
    return startHostProgram(std::string(VELMORA_BINARY_DIR) + "/" + program, args, env);
}

pid_t startHostProgram(const std::string& path, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
    std::vector<std::string> argvText{path};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A given entry replaces the inherited one of its name: a shell the program starts
    // would read the last of two.
    std::vector<std::string> envText(env);
    // Here the given entries come first and each inherited one is appended unless a given entry
    // has its name, the '=' included.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(env.begin(), env.end(),
                         [&](const std::string& given) { return given.rfind(name, 0) == 0; }))
            envText.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // All three standard streams are /dev/null, so nothing the program prints can fill a pipe and
    // block it.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // 0 marks failure; the started child is not waited for here, so it remains the caller's to
    // reap or stop.
    return rc == 0 ? pid : 0;
}

}  // namespace velmora::test
