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
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <variant>

#include "environment/paths.h"
#include "guard/guardengine.h"
#include "platform/limits.h"
#include "platform/result.h"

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

// Opens the group of permission events; -1, logged and said, when the system refuses.
int openPermissionEvents(GuardEngine& engine) {
    const int fan = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK,
                                    O_RDONLY | O_LARGEFILE | O_CLOEXEC);
    if (fan < 0) {
        const std::string why =
            errno == EPERM ? "it needs root (CAP_SYS_ADMIN)" : std::strerror(errno);
        engine.WriteLog("Guard: system mode cannot start: " + why + ".");
        fprintf(stderr, "velmora-guard: system mode cannot start: %s\n", why.c_str());
    }
    return fan;
}

// Asks for the opens and runs of files on each mount; the events asked for, or why a mount
// cannot be watched. Nothing is logged here: once a mount is marked, an open of the log on
// it would wait for an answer that only this thread could give.
platform::Result<uint64_t> watchMounts(int fan, const std::vector<fs::path>& mounts) {
    uint64_t mask = FAN_OPEN_PERM | FAN_OPEN_EXEC_PERM;
    for (const fs::path& mount : mounts) {
        int r = ::fanotify_mark(fan, FAN_MARK_ADD | FAN_MARK_MOUNT, mask, AT_FDCWD, mount.c_str());
        if (r < 0 && errno == EINVAL) {
            // A kernel before 5.0 has no separate event for running a file; an open covers it.
            mask = FAN_OPEN_PERM;
            r = ::fanotify_mark(fan, FAN_MARK_ADD | FAN_MARK_MOUNT, mask, AT_FDCWD, mount.c_str());
        }
        if (r < 0)
            return platform::fail("cannot watch the mount " + mount.string() + ": " +
                                  std::strerror(errno));
    }
    return mask;
}

// The reader (the thread that runs it) takes the opens from the kernel and answers those it
// knows; the checker thread fingerprints the others, answers them at once and hands the
// verdicts back to be kept. Once the mounts are marked the reader opens no file at all: the
// guard's own opens (logging, reporting, reloading: all on the checker) wait on the reader,
// which answers them at once.
class SystemWatch {
  public:
    SystemWatch(GuardEngine& engine, int fan, uint64_t mask)
        : engine_(engine), fan_(fan), mask_(mask) {}
    SystemWatch(const SystemWatch&) = delete;
    SystemWatch& operator=(const SystemWatch&) = delete;
    ~SystemWatch() {
        if (dbWatch_ >= 0) ::close(dbWatch_);
        if (done_ >= 0) ::close(done_);
    }

    // Logs `startLine` and answers opens until a signal arrives on `signalFd`: the signal's
    // name; none when waiting for the events failed. The checker has ended when it returns.
    std::optional<std::string> answerUntilSignal(int signalFd, const std::string& startLine);

  private:
    // --- the checker thread ---
    void checkerLoop();
    void check(const std::shared_ptr<Pending>& pending);
    // Logs and tells a trojan found in the open file: by its Windows path when a drive of the
    // prefix reaches it.
    void reportDenied(int fd, const std::string& trojan);

    // --- the reader ---
    void post(Work item);
    // A replaced database is seen through inotify on its folder.
    void watchDatabase();
    // Milliseconds until the first waiting open passes its bound; -1 when none waits.
    int msUntilFirstBound();
    void keepVerdicts();
    void takeDatabaseChanges();
    void readOpens();
    void takeOpen(int fd, pid_t pid);
    // A clean file gets an ignore mark: the kernel then lets it open without asking, until it
    // is changed (which removes the mark). When the system's limit of marks is reached, the
    // verdicts kept here serve alone.
    void keepClean(int fd);
    // A check past its bound lets the open through: a hung file system must not hang every
    // program that opens a file on it.
    void allowOverdue();
    // Every open still waiting is allowed, then the checker ends; its own opens are answered
    // until it has.
    void stop();

    GuardEngine& engine_;
    const int fan_;
    const uint64_t mask_;
    const pid_t self_ = ::getpid();
    // The checker's wake-up of the reader when it hands back verdicts.
    const int done_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    int dbWatch_ = -1;
    std::string databaseName_;

    // Shared by the reader and the checker.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> work_;
    std::vector<Verdict> verdicts_;
    bool stopping_ = false;

    // The reader's own.
    std::unordered_map<FileKey, bool, FileKeyHash> cache_;
    uint64_t generation_ = 0;
    std::multimap<Clock::time_point, std::shared_ptr<Pending>> waiting_;
    bool marksFull_ = false;
    bool draining_ = false;  // stopping: every open is allowed at once

    std::atomic<bool> checkerEnded_{false};
    std::thread checker_;
};

void SystemWatch::checkerLoop() {
    for (;;) {
        Work item;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !work_.empty(); });
            if (work_.empty()) {
                checkerEnded_ = true;
                const uint64_t one = 1;
                (void)!::write(done_, &one, sizeof one);
                return;
            }
            item = std::move(work_.front());
            work_.pop_front();
        }
        if (auto* line = std::get_if<std::string>(&item)) {
            engine_.WriteLog(*line);
        } else if (std::holds_alternative<Reload>(item)) {
            engine_.reloadDatabase();
        } else {
            check(std::get<std::shared_ptr<Pending>>(item));
        }
    }
}

void SystemWatch::check(const std::shared_ptr<Pending>& pending) {
    if (pending->answered) return;  // let through already
    const std::vector<std::string> trojans = engine_.trojansOfDescriptor(pending->fd);
    // Answered here, at once: the opener waits for nothing else.
    if (pending->claim()) answer(fan_, pending->fd, !trojans.empty());
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        first = verdicts_.empty();
        verdicts_.push_back({pending, !trojans.empty()});
    }
    // The reader keeps the verdicts when it gets to them; one wake-up serves a batch.
    if (first) {
        const uint64_t one = 1;
        (void)!::write(done_, &one, sizeof one);
    }
    if (!trojans.empty()) reportDenied(pending->fd, trojans.front());
}

void SystemWatch::reportDenied(int fd, const std::string& trojan) {
    const std::string host = pathOf(fd);
    const auto winPath = platform::windowsPath(engine_.prefix(), host);
    // Files on other mounts are not the prefix's to move: denying is enough.
    engine_.report({trojan, winPath.value_or(host), {}, {}}, false);
    engine_.WriteLog("Guard: opening " + host + " is denied.");
}

void SystemWatch::post(Work item) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(item));
    }
    wake_.notify_one();
}

void SystemWatch::watchDatabase() {
    const fs::path database = engine_.databaseFile();
    dbWatch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (dbWatch_ >= 0)
        ::inotify_add_watch(dbWatch_, database.parent_path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    databaseName_ = database.filename().string();
}

int SystemWatch::msUntilFirstBound() {
    while (!waiting_.empty() && waiting_.begin()->second->answered)
        waiting_.erase(waiting_.begin());
    if (waiting_.empty()) return -1;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(waiting_.begin()->first - Clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

void SystemWatch::keepVerdicts() {
    uint64_t count;
    (void)!::read(done_, &count, sizeof count);
    std::vector<Verdict> ready;
    {
        std::lock_guard lock(mutex_);
        ready.swap(verdicts_);
    }
    for (Verdict& v : ready) {
        if (cache_.size() >= limits::kMaxGuardVerdicts) cache_.clear();
        // A verdict of the database before a reload is not kept.
        if (v.pending->generation == generation_) cache_[v.pending->key] = v.deny;
        if (!v.deny && v.pending->generation == generation_) keepClean(v.pending->fd);
    }
}

void SystemWatch::takeDatabaseChanges() {
    alignas(inotify_event) char events[4096];
    bool replaced = false;
    ssize_t got;
    while ((got = ::read(dbWatch_, events, sizeof events)) > 0) {
        for (char* p = events; p < events + got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + e->len;
            if (e->len > 0 && databaseName_ == e->name) replaced = true;
        }
    }
    if (!replaced) return;
    cache_.clear();
    // The kernel's ignore marks are verdicts too.
    ::fanotify_mark(fan_, FAN_MARK_FLUSH, 0, AT_FDCWD, nullptr);
    marksFull_ = false;
    ++generation_;
    post(Reload{});
}

void SystemWatch::readOpens() {
    alignas(fanotify_event_metadata) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fan_, buffer, sizeof buffer);
        if (got <= 0) break;
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        ssize_t left = got;
        for (; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            if (event->fd >= 0) takeOpen(event->fd, event->pid);
        }
    }
}

void SystemWatch::takeOpen(int fd, pid_t pid) {
    struct stat st {};
    // The guard's own opens (its log, its database) and what is no regular file pass at once;
    // so does everything once the guard stops.
    if (pid == self_ || draining_ || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        answer(fan_, fd, false);
        ::close(fd);
        return;
    }
    const FileKey key{st.st_dev, st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec, st.st_size};
    if (const auto known = cache_.find(key); known != cache_.end()) {
        if (!known->second) keepClean(fd);
        answer(fan_, fd, known->second);
        ::close(fd);
        return;
    }
    auto pending = std::make_shared<Pending>(fd, key);
    // Its verdict is kept only while the database it is checked against is still the one.
    pending->generation = generation_;
    pending->deadline = Clock::now() + std::chrono::milliseconds(limits::kGuardCheckBoundMs);
    waiting_.emplace(pending->deadline, pending);
    post(pending);
}

void SystemWatch::keepClean(int fd) {
    if (marksFull_) return;
    if (::fanotify_mark(fan_, FAN_MARK_ADD | FAN_MARK_IGNORED_MASK, mask_, fd, nullptr) != 0 &&
        errno == ENOSPC)
        marksFull_ = true;
}

void SystemWatch::allowOverdue() {
    const auto now = Clock::now();
    while (!waiting_.empty() && waiting_.begin()->first <= now) {
        auto pending = waiting_.begin()->second;
        waiting_.erase(waiting_.begin());
        if (!pending->claim()) continue;
        answer(fan_, pending->fd, false);
        post("Guard: the check of " + pathOf(pending->fd) +
             " took too long; opening it was allowed.");
    }
}

void SystemWatch::stop() {
    for (auto& [deadline, pending] : waiting_) {
        if (pending->claim()) answer(fan_, pending->fd, false);
    }
    waiting_.clear();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // The checker may be opening a file of its own on a guarded mount (the last log line):
    // that open waits for this thread, which keeps answering until the checker has ended.
    draining_ = true;
    while (!checkerEnded_) {
        pollfd fds[] = {{fan_, POLLIN, 0}, {done_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            (void)!::read(done_, &count, sizeof count);
        }
        if (fds[0].revents & POLLIN) readOpens();
    }
    // The checker answers through the group's descriptor: it goes before the group.
    checker_.join();
}

std::optional<std::string> SystemWatch::answerUntilSignal(int signalFd,
                                                          const std::string& startLine) {
    checker_ = std::thread([this] { checkerLoop(); });
    post(startLine);
    watchDatabase();
    std::optional<std::string> stopSignal;
    for (;;) {
        // Nothing waits: no wake-up until the kernel or a signal says so, no timer.
        const int timeout = msUntilFirstBound();
        pollfd fds[] = {
            {signalFd, POLLIN, 0}, {fan_, POLLIN, 0}, {done_, POLLIN, 0}, {dbWatch_, POLLIN, 0}};
        if (::poll(fds, 4, timeout) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signalFd, &info, sizeof info) == sizeof info) {
                stopSignal = strsignal(static_cast<int>(info.ssi_signo));
                break;
            }
        }
        if (fds[2].revents & POLLIN) keepVerdicts();
        if (fds[3].revents & POLLIN) takeDatabaseChanges();
        if (fds[1].revents & POLLIN) readOpens();
        allowOverdue();
    }
    stop();
    return stopSignal;
}

}  // namespace

int runSystemMode(GuardEngine& engine, const std::vector<fs::path>& mounts, int signalFd) {
    const int fan = openPermissionEvents(engine);
    if (fan < 0) return 2;
    engine.useDescriptorLookup();
    const platform::Result<uint64_t> mask = watchMounts(fan, mounts);
    if (!mask) {
        // The marks go with the group, before the log is opened.
        ::close(fan);
        engine.WriteLog("Guard: " + mask.error());
        fprintf(stderr, "velmora-guard: %s\n", mask.error().c_str());
        return 2;
    }
    std::string names;
    for (const fs::path& mount : mounts) names += (names.empty() ? "" : ", ") + mount.string();
    std::optional<std::string> stopSignal;
    {
        SystemWatch watch(engine, fan, *mask);
        stopSignal =
            watch.answerUntilSignal(signalFd, "Guard: started in system mode on " + names + ".");
    }
    // The group goes before the last line: the log's open would wait on it, unanswered.
    ::close(fan);
    engine.WriteLog(stopSignal ? "Guard: stopped (" + *stopSignal + ")."
                               : "Guard: stopped on an error.");
    return stopSignal ? 0 : 2;
}

}  // namespace velmora
