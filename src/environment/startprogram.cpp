// SPDX-License-Identifier: GPL-3.0-or-later
// WinExec on the host: the command line is read as Windows reads it, the program is found in
// the prefix and started as a detached child, never through a shell.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "environment/paths.h"
#include "environment/startprogram.h"
#include "platform/files.h"
#include "platform/system.h"

extern char** environ;

namespace velmora::platform {

namespace {

namespace fs = std::filesystem;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Arguments after the program: blanks separate, double quotes group (and are dropped).
std::vector<std::string> splitArguments(std::string_view text) {
    std::vector<std::string> args;
    std::string current;
    bool quoted = false;
    bool inArgument = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (isBlank(c) && !quoted) {
            if (inArgument) args.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            current.push_back(c);
            inArgument = true;
        }
    }
    if (inArgument) args.push_back(std::move(current));
    return args;
}

// The first word of the line (quoted or up to a blank) and the text after it.
std::pair<std::string_view, std::string_view> firstWord(std::string_view line) {
    if (!line.empty() && line.front() == '"') {
        size_t close = line.find('"', 1);
        if (close == std::string_view::npos) return {line.substr(1), {}};
        return {line.substr(1, close - 1), line.substr(close + 1)};
    }
    size_t end = 0;
    while (end < line.size() && !isBlank(line[end])) ++end;
    return {line.substr(0, end), line.substr(end)};
}

bool isNotepad(std::string_view program) {
    size_t slash = program.find_last_of("\\/");
    std::string name(slash == std::string_view::npos ? program : program.substr(slash + 1));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "notepad" || name == "notepad.exe";
}

bool isRegularFile(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The host file of a Windows program name; like WinExec, ".exe" is tried when the name has
// no extension.
std::optional<fs::path> findProgram(const Prefix& prefix, std::string_view winPath) {
    std::string name(winPath);
    std::vector<std::string> tries{name};
    std::string last = namePart(name);
    if (last.find('.') == std::string::npos) tries.push_back(name + ".exe");
    for (const auto& attempt : tries) {
        auto host = hostPath(prefix, attempt);
        if (host && isRegularFile(*host)) return host;
    }
    return std::nullopt;
}

struct ProgramCall {
    fs::path host;
    std::string arguments;
};

// An unquoted program path may hold blanks ("C:\Program Files\Velmora\zentrel.exe /silent"):
// as Windows does, each blank is tried in turn as the end of the program name.
std::optional<ProgramCall> locateProgram(const Prefix& prefix, std::string_view line) {
    if (!line.empty() && line.front() == '"') {
        auto [word, rest] = firstWord(line);
        auto host = findProgram(prefix, word);
        if (!host) return std::nullopt;
        return ProgramCall{*host, std::string(rest)};
    }
    for (size_t end = 0; end <= line.size(); ++end) {
        if (end < line.size() && !isBlank(line[end])) continue;
        if (auto host = findProgram(prefix, line.substr(0, end)))
            return ProgramCall{*host, std::string(line.substr(end))};
    }
    return std::nullopt;
}

std::string fileHead(const fs::path& path) {
    char head[4] = {};
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::string();
    ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    return got > 0 ? std::string(head, static_cast<size_t>(got)) : std::string();
}

// Whether "NAME=value" names a variable that `env` sets.
bool overridden(const std::vector<std::string>& env, std::string_view entry) {
    std::string_view name = entry.substr(0, entry.find('='));
    for (const auto& own : env) {
        if (std::string_view(own).substr(0, own.find('=')) == name) return true;
    }
    return false;
}

// Starts argv[0] (searched in PATH when `searchPath`) without waiting for it. A short-lived
// middle child starts it and ends at once, so the program is adopted and reaped by init and
// no zombie is left behind. True when the program could be started.
bool spawnDetached(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   bool searchPath) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    for (char** entry = environ; entry && *entry; ++entry) {
        if (!overridden(env, *entry)) envp.push_back(*entry);
    }
    envp.push_back(nullptr);

    pid_t middle = ::fork();
    if (middle < 0) return false;
    if (middle == 0) {
        pid_t pid = 0;
        int rc = searchPath
                     ? ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data())
                     : ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data());
        ::_exit(rc == 0 ? 0 : 127);
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool openWithViewer(const Prefix& prefix, std::string_view fileText) {
    std::string_view file = trim(fileText);
    // Notepad takes the whole rest of its line as the file name, blanks included.
    if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
        file = file.substr(1, file.size() - 2);
    if (file.empty()) return false;
    auto host = hostPath(prefix, file);
    if (!host) return false;
    return spawnDetached({"xdg-open", host->string()}, {}, true);
}

bool runProgram(const Prefix& prefix, const ProgramCall& call) {
    std::vector<std::string> args = splitArguments(call.arguments);
    std::string head = fileHead(call.host);
    if (head.rfind("MZ", 0) == 0) {
        args.insert(args.begin(), {"wine", call.host.string()});
        return spawnDetached(args, {"WINEPREFIX=" + prefix.root().string()}, true);
    }
    bool hostExecutable = head.rfind(
                              "\x7f"
                              "ELF",
                              0) == 0 ||
                          head.rfind("#!", 0) == 0;
    if (!hostExecutable || ::access(call.host.c_str(), X_OK) != 0) return false;
    args.insert(args.begin(), call.host.string());
    return spawnDetached(args, {}, false);
}

}  // namespace

bool startProgram(const Prefix& prefix, std::string_view commandLine) {
    std::string_view line = trim(commandLine);
    if (line.empty() || line.find('\0') != std::string_view::npos) return false;
    auto [word, rest] = firstWord(line);
    if (isNotepad(word)) return openWithViewer(prefix, rest);
    auto call = locateProgram(prefix, line);
    return call && runProgram(prefix, *call);
}

bool startHostProgram(const std::vector<std::string>& args) {
    return !args.empty() && spawnDetached(args, {}, false);
}

int runHostProgram(const std::vector<std::string>& args) {
    if (args.empty()) return -1;
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace velmora::platform
