// SPDX-License-Identifier: GPL-3.0-or-later
// The ARJ and ACE extractors: Debian's arj and unace programs, run as child processes with
// an argument vector (never through a shell), standard streams on /dev/null, a clean
// environment, a time limit and a limit on the size of each file they write.
//
// Both programs write into their working directory and take the archive's name with its
// extension (they add ".arj" or ".ace" to a name without one). So the extraction folder gets
// two private subfolders for one run: ".in" holds a link "in.arj"/"in.ace" to the archive,
// ".out" is the program's working directory. The program extracts without paths ("e");
// afterwards only the first 10240 bytes of each regular file directly in ".out" are taken,
// flattened, into the extraction folder (never replacing anything); links, folders and
// anything else it made are removed with the two subfolders, never followed. A run that
// writes more than kProgramOutputLimit in all, or outlasts kProgramSeconds, is stopped.
//
// ARJ: a first run without a password, then one run per password (-g) until a run succeeds;
// a member is taken from the first run that produced it. A run that had to be stopped ends
// the tries: the next password would unpack the same bulk again. unace has no password
// switch: an encrypted ACE member is not looked up.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <thread>

#include "platform/files.h"
#include "scan/archivekit.h"

namespace fs = std::filesystem;

namespace velmora {

namespace {

constexpr const char* kInFolder = ".in";
constexpr const char* kOutFolder = ".out";
constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr auto kIdleInterval = std::chrono::milliseconds(100);

// The executable `name` on PATH (the system's default path when PATH is unset).
std::optional<fs::path> findProgram(const std::string& name) {
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find(':', start), path.size());
        const std::string folder = path.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) continue;  // the working directory is never searched
        const fs::path candidate = fs::path(folder) / name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// posix_spawn's settings, freed with the object.
struct SpawnSettings {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;

    explicit SpawnSettings(const fs::path& cwd) {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        posix_spawnattr_init(&attr);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD})
            sigaddset(&defaults, sig);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
};

// The extraction folder's two private subfolders for one extraction.
struct WorkFolders {
    platform::UniqueFd folder;
    fs::path in;
    fs::path out;
};

class ProgramExtractor : public ArchiveExtractor {
  public:
    explicit ProgramExtractor(bool ace) : ace_(ace) {}

    std::string missingProgram() const override {
        return findProgram(programName()) ? std::string() : programName();
    }

    long Extract() override {
        const auto program = findProgram(programName());
        if (!program) return 0;
        WorkFolders work = makeWorkFolders();
        if (!work.folder.valid()) return 0;
        shortfalls_.clear();
        std::vector<std::string> taken;
        std::set<std::string> seen;
        for (const std::optional<std::string>& password : attempts()) {
            stopped_ = false;
            const std::optional<int> status = run(*program, password, work.out);
            harvest(work, seen, taken);
            if (cancelled_ || stopped_ || status == 0) break;
        }
        platform::removeHostTree(work.in);
        platform::removeHostTree(work.out);
        return announce(taken);
    }

  private:
    std::string programName() const { return ace_ ? "unace" : "arj"; }

    std::vector<std::optional<std::string>> attempts() const {
        std::vector<std::optional<std::string>> list{std::nullopt};
        if (!ace_) list.insert(list.end(), kArchivePasswords.begin(), kArchivePasswords.end());
        return list;
    }

    WorkFolders makeWorkFolders() const {
        WorkFolders work;
        work.folder = platform::UniqueFd(
            ::open(extractFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        work.in = extractFolder / kInFolder;
        work.out = extractFolder / kOutFolder;
        const std::string link = std::string(kInFolder) + (ace_ ? "/in.ace" : "/in.arj");
        if (!work.folder.valid() || ::mkdirat(work.folder.get(), kInFolder, 0700) != 0 ||
            ::mkdirat(work.folder.get(), kOutFolder, 0700) != 0 ||
            ::symlinkat(archiveFile.c_str(), work.folder.get(), link.c_str()) != 0) {
            platform::removeHostTree(work.in);
            platform::removeHostTree(work.out);
            work.folder = platform::UniqueFd();
        }
        return work;
    }

    std::vector<std::string> arguments(const fs::path& program,
                                       const std::optional<std::string>& password) const {
        std::vector<std::string> args;
        if (const auto limiter = findProgram("prlimit"))
            args = {limiter->string(), "--fsize=" + std::to_string(kProgramFileLimit)};
        args.push_back(program.string());
        if (ace_) {
            args.insert(args.end(), {"e", "-y", "../.in/in.ace"});
        } else {
            args.insert(args.end(), {"e", "-y", "-i"});
            if (password) args.push_back("-g" + *password);
            args.push_back("../.in/in.arj");
        }
        return args;
    }

    // Runs the program in `cwd`; its exit status, or nullopt when it could not be started,
    // was ended by a signal, ran out of time or was cancelled.
    std::optional<int> run(const fs::path& program, const std::optional<std::string>& password,
                           const fs::path& cwd) {
        std::vector<std::string> args = arguments(program, password);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const char* path = std::getenv("PATH");
        std::string pathVar = std::string("PATH=") + (path ? path : "/usr/bin:/bin");
        std::string localeVar = "LC_ALL=C";
        char* envp[] = {pathVar.data(), localeVar.data(), nullptr};
        SpawnSettings settings(cwd);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &settings.actions, &settings.attr, argv.data(), envp) != 0)
            return std::nullopt;
        return wait(pid, cwd);
    }

    // Bytes the files directly in `folder` take on disk (the programs extract without paths).
    static uint64_t bytesWritten(const fs::path& folder) {
        const platform::UniqueFd fd(
            ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid()) return 0;
        uint64_t total = 0;
        for (const std::string& name : listNames(fd.get())) {
            struct stat st {};
            if (::fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                total += static_cast<uint64_t>(st.st_blocks) * 512;
        }
        return total;
    }

    std::optional<int> wait(pid_t pid, const fs::path& cwd) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(kProgramSeconds);
        auto nextIdle = std::chrono::steady_clock::now() + kIdleInterval;
        for (;;) {
            int status = 0;
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid)
                return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
            if (done < 0 && errno != EINTR) return std::nullopt;
            const auto now = std::chrono::steady_clock::now();
            bool tooMuch = false;
            if (now >= nextIdle) {
                progress(0, 0);
                nextIdle = now + kIdleInterval;
                tooMuch = bytesWritten(cwd) > kProgramOutputLimit;
            }
            if (tooMuch) fellShort("its members unpack to more than the size limit");
            if (now >= deadline) fellShort("unpacking it took longer than the time limit");
            if (tooMuch || now >= deadline) stopped_ = true;
            if (cancelled_ || stopped_) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return std::nullopt;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
    }

    // Takes the regular files the last run left in ".out" that match the member patterns and
    // were not taken from an earlier run; empties ".out".
    void harvest(const WorkFolders& work, std::set<std::string>& seen,
                 std::vector<std::string>& taken) const {
        const platform::UniqueFd out(
            ::open(work.out.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (out.valid()) {
            for (const std::string& entry : listNames(out.get())) {
                struct stat st {};
                if (::fstatat(out.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                    !S_ISREG(st.st_mode) || !seen.insert(entry).second) {
                    continue;
                }
                const std::string name = flattenMemberName(entry);
                if (name.empty() || !matchesPatterns(patterns, name)) continue;
                // Announced by the name the program gave it, as a ZIP member is by its own.
                if (copyMemberHead(out.get(), entry, work.folder.get(), name))
                    taken.push_back(entry);
            }
        }
        platform::removeHostTree(work.out);
        ::mkdirat(work.folder.get(), kOutFolder, 0700);
    }

    static std::vector<std::string> listNames(int folderFd) {
        std::vector<std::string> names;
        const int fd = ::dup(folderFd);
        DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!dir) {
            if (fd >= 0) ::close(fd);
            return names;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name != "." && name != "..") names.emplace_back(name);
        }
        ::closedir(dir);
        return names;
    }

    // Copies the head of a file, all a fingerprint reads, into the extraction folder under
    // `name` or a free variant of it.
    static bool copyMemberHead(int fromFd, const std::string& from, int toFd,
                               const std::string& name) {
        const platform::UniqueFd source(
            ::openat(fromFd, from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!source.valid()) return false;
        MemberFile slot = createMemberFile(toFd, name);
        if (!slot.fd.valid()) return false;  // the folder is full or gone
        std::array<char, kMemberHeadBytes> head;
        const size_t have = platform::readFull(source.get(), head.data(), head.size());
        if (platform::writeAll(slot.fd.get(), head.data(), have)) return true;
        ::unlinkat(toFd, slot.name.c_str(), 0);
        return false;
    }

    long announce(const std::vector<std::string>& taken) {
        const long total = static_cast<long>(taken.size());
        for (long i = 0; i < total && !cancelled_; ++i) {
            begin(taken[static_cast<size_t>(i)]);
            progress(100, static_cast<int>((i + 1) * 100 / total));
        }
        return total;
    }

    bool ace_;
    bool stopped_ = false;  // the last run hit the time or output limit
};

}  // namespace

std::unique_ptr<ArchiveExtractor> makeProgramExtractor(bool ace) {
    return std::make_unique<ProgramExtractor>(ace);
}

}  // namespace velmora
