// SPDX-License-Identifier: GPL-3.0-or-later
#include "guard/accesswatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <variant>

#include "environment/paths.h"
#include "guard/guardengine.h"
#include "platform/limits.h"

namespace velmora {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// What makes a verdict stale: any change to the file moves its change time or size.
struct FileKey {
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t ctimeSec = 0;
    int64_t ctimeNsec = 0;
    off_t size = 0;
    bool operator==(const FileKey&) const = default;
};
struct FileKeyHash {
    size_t operator()(const FileKey& k) const {
        size_t h = std::hash<uint64_t>()(k.ino);
        for (const uint64_t part :
             {static_cast<uint64_t>(k.dev), static_cast<uint64_t>(k.ctimeSec),
              static_cast<uint64_t>(k.ctimeNsec), static_cast<uint64_t>(k.size)})
            h = h * 1000003u ^ std::hash<uint64_t>()(part);
        return h;
    }
};

// One open waiting for its answer. The descriptor is the kernel's, closed when the last of
// the reader and the checker lets go of it.
struct Pending {
    explicit Pending(int fd, FileKey key) : fd(fd), key(key) {}
    ~Pending() { ::close(fd); }
    int fd;
    FileKey key;
    Clock::time_point deadline;
    uint64_t generation = 0;  // of the database it is checked against
    // Whoever claims it answers: the checker with its verdict, or the reader when the bound
    // has passed or the guard ends.
    bool claim() { return !answered.exchange(true); }
    std::atomic<bool> answered{false};
};

struct Verdict {
    std::shared_ptr<Pending> pending;
    bool deny = false;
};

// The work the checker thread does: a check, or a log line the reader hands over (the
// reader never opens a file itself, as its own open would wait on its own answer).
struct Reload {};  // the database file was replaced
using Work = std::variant<std::shared_ptr<Pending>, std::string, Reload>;

void answer(int fan, int fd, bool deny) {
    fanotify_response response{};
    response.fd = fd;
    response.response = deny ? FAN_DENY : FAN_ALLOW;
    while (::write(fan, &response, sizeof response) < 0 && errno == EINTR) {
    }
}

std::string pathOf(int fd) {
    std::error_code ec;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

}  // namespace

int runSystemMode(GuardEngine& engine, const std::vector<fs::path>& mounts, int signalFd) {
    const int fan = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK,
                                    O_RDONLY | O_LARGEFILE | O_CLOEXEC);
    if (fan < 0) {
        const std::string why =
            errno == EPERM ? "it needs root (CAP_SYS_ADMIN)" : std::strerror(errno);
        engine.WriteLog("Guard: system mode cannot start: " + why + ".");
        fprintf(stderr, "velmora-guard: system mode cannot start: %s\n", why.c_str());
        return 2;
    }
    uint64_t mask = FAN_OPEN_PERM | FAN_OPEN_EXEC_PERM;
    for (const fs::path& mount : mounts) {
        int r = ::fanotify_mark(fan, FAN_MARK_ADD | FAN_MARK_MOUNT, mask, AT_FDCWD, mount.c_str());
        if (r < 0 && errno == EINVAL) {
            // A kernel before 5.0 has no separate event for running a file; an open covers it.
            mask = FAN_OPEN_PERM;
            r = ::fanotify_mark(fan, FAN_MARK_ADD | FAN_MARK_MOUNT, mask, AT_FDCWD, mount.c_str());
        }
        if (r < 0) {
            const std::string why = std::strerror(errno);
            engine.WriteLog("Guard: cannot watch the mount " + mount.string() + ": " + why);
            fprintf(stderr, "velmora-guard: cannot watch the mount %s: %s\n", mount.c_str(),
                    why.c_str());
            ::close(fan);
            return 2;
        }
    }
    engine.useDescriptorLookup();
    std::string names;
    for (const fs::path& mount : mounts) names += (names.empty() ? "" : ", ") + mount.string();
    engine.WriteLog("Guard: started in system mode on " + names + ".");

    const int done = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Work> work;
    std::vector<Verdict> verdicts;
    bool stopping = false;

    std::thread checker([&] {
        for (;;) {
            Work item;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !work.empty(); });
                if (work.empty()) return;
                item = std::move(work.front());
                work.pop_front();
            }
            if (auto* line = std::get_if<std::string>(&item)) {
                engine.WriteLog(*line);
                continue;
            }
            if (std::holds_alternative<Reload>(item)) {
                engine.reloadDatabase();
                continue;
            }
            auto pending = std::get<std::shared_ptr<Pending>>(item);
            if (pending->answered) continue;  // let through already
            const std::vector<std::string> trojans = engine.trojansOfDescriptor(pending->fd);
            // Answered here, at once: the opener waits for nothing else.
            if (pending->claim()) answer(fan, pending->fd, !trojans.empty());
            bool first = false;
            {
                std::lock_guard lock(mutex);
                first = verdicts.empty();
                verdicts.push_back({pending, !trojans.empty()});
            }
            // The reader keeps the verdicts when it gets to them; one wake-up serves a batch.
            if (first) {
                const uint64_t one = 1;
                (void)!::write(done, &one, sizeof one);
            }
            if (!trojans.empty()) {
                const std::string host = pathOf(pending->fd);
                const auto winPath = platform::windowsPath(engine.prefix(), host);
                // Files on other mounts are not the prefix's to move: denying is enough.
                engine.report({trojans.front(), winPath.value_or(host)}, false);
                engine.WriteLog("Guard: opening " + host + " is denied.");
            }
        }
    });
    const auto post = [&](Work item) {
        {
            std::lock_guard lock(mutex);
            work.push_back(std::move(item));
        }
        wake.notify_one();
    };

    // A replaced database is seen through inotify on its folder; the verdicts go with it.
    const int dbWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (dbWatch >= 0)
        ::inotify_add_watch(dbWatch, engine.programFolder().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    const std::string databaseName = engine.databaseFile().filename().string();
    std::unordered_map<FileKey, bool, FileKeyHash> cache;
    uint64_t generation = 0;
    std::multimap<Clock::time_point, std::shared_ptr<Pending>> waiting;
    const pid_t self = ::getpid();
    // A clean file gets an ignore mark: the kernel then lets it open without asking, until
    // it is changed (which removes the mark). When the system's limit of marks is reached,
    // the verdicts kept here serve alone.
    bool marksFull = false;
    const auto keepClean = [&](int fd) {
        if (marksFull) return;
        if (::fanotify_mark(fan, FAN_MARK_ADD | FAN_MARK_IGNORED_MASK, mask, fd, nullptr) != 0 &&
            errno == ENOSPC)
            marksFull = true;
    };
    int exitCode = 0;
    std::string stopSignal;
    alignas(fanotify_event_metadata) char buffer[64 * 1024];
    for (;;) {
        int timeout = -1;  // nothing waits: no wake-up until the kernel or a signal says so
        while (!waiting.empty() && waiting.begin()->second->answered)
            waiting.erase(waiting.begin());
        if (!waiting.empty()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(waiting.begin()->first - Clock::now());
            timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        pollfd fds[] = {
            {signalFd, POLLIN, 0}, {fan, POLLIN, 0}, {done, POLLIN, 0}, {dbWatch, POLLIN, 0}};
        if (::poll(fds, 4, timeout) < 0 && errno != EINTR) {
            exitCode = 2;
            break;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signalFd, &info, sizeof info) == sizeof info) {
                stopSignal = strsignal(static_cast<int>(info.ssi_signo));
                break;
            }
        }
        if (fds[2].revents & POLLIN) {
            uint64_t count;
            (void)!::read(done, &count, sizeof count);
            std::vector<Verdict> ready;
            {
                std::lock_guard lock(mutex);
                ready.swap(verdicts);
            }
            for (Verdict& v : ready) {
                if (cache.size() >= limits::kMaxGuardVerdicts) cache.clear();
                // A verdict of the database before a reload is not kept.
                if (v.pending->generation == generation) cache[v.pending->key] = v.deny;
                if (!v.deny && v.pending->generation == generation) keepClean(v.pending->fd);
            }
        }
        if (fds[3].revents & POLLIN) {
            alignas(inotify_event) char events[4096];
            bool replaced = false;
            ssize_t got;
            while ((got = ::read(dbWatch, events, sizeof events)) > 0) {
                for (char* p = events; p < events + got;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(p);
                    p += sizeof(inotify_event) + e->len;
                    if (e->len > 0 && databaseName == e->name) replaced = true;
                }
            }
            if (replaced) {
                cache.clear();
                // The kernel's ignore marks are verdicts too.
                ::fanotify_mark(fan, FAN_MARK_FLUSH, 0, AT_FDCWD, nullptr);
                marksFull = false;
                ++generation;
                post(Reload{});
            }
        }
        if (fds[1].revents & POLLIN) {
            for (;;) {
                const ssize_t got = ::read(fan, buffer, sizeof buffer);
                if (got <= 0) break;
                auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
                ssize_t left = got;
                for (; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                    if (event->fd < 0) continue;
                    struct stat st {};
                    // The guard's own opens (its log, its database) and what is no regular
                    // file pass at once.
                    if (event->pid == self || ::fstat(event->fd, &st) != 0 ||
                        !S_ISREG(st.st_mode)) {
                        answer(fan, event->fd, false);
                        ::close(event->fd);
                        continue;
                    }
                    const FileKey key{st.st_dev, st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec,
                                      st.st_size};
                    if (const auto known = cache.find(key); known != cache.end()) {
                        if (!known->second) keepClean(event->fd);
                        answer(fan, event->fd, known->second);
                        ::close(event->fd);
                        continue;
                    }
                    auto pending = std::make_shared<Pending>(event->fd, key);
                    pending->deadline =
                        Clock::now() + std::chrono::milliseconds(limits::kGuardCheckBoundMs);
                    waiting.emplace(pending->deadline, pending);
                    post(pending);
                }
            }
        }
        // A check past its bound lets the open through: a hung file system must not hang
        // every program that opens a file on it.
        const auto now = Clock::now();
        while (!waiting.empty() && waiting.begin()->first <= now) {
            auto pending = waiting.begin()->second;
            waiting.erase(waiting.begin());
            if (!pending->claim()) continue;
            answer(fan, pending->fd, false);
            post("Guard: the check of " + pathOf(pending->fd) +
                 " took too long; opening it was allowed.");
        }
    }
    // Every open still waiting is allowed before the guard goes.
    for (auto& [deadline, pending] : waiting) {
        if (pending->claim()) answer(fan, pending->fd, false);
    }
    waiting.clear();
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    // The checker answers through the group's descriptor: it goes last.
    checker.join();
    ::close(fan);
    if (dbWatch >= 0) ::close(dbWatch);
    engine.WriteLog(exitCode == 0 ? "Guard: stopped (" + stopSignal + ")."
                                  : "Guard: stopped on an error.");
    ::close(done);
    return exitCode;
}

}  // namespace velmora
