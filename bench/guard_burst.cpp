// SPDX-License-Identifier: GPL-3.0-or-later
// The guard's burst benchmark: writes FILES files into FOLDER as fast as it can and, through
// inotify on the same folder, sees when each is closed after writing (the guard's cue) and
// when the guard, having read it, closes it again (its verdict). Prints files per second
// and the median and 99th percentile of the time from close to verdict.
//
//   guard_burst FOLDER FILES TROJAN_EVERY TROJAN_CONTENT [GAP_MS]
//
// With GAP_MS, the files come one at a time that far apart: the delay a single download
// sees rather than a burst's queue.

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr,
                     "usage: guard_burst FOLDER FILES TROJAN_EVERY TROJAN_CONTENT [GAP_MS]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int files = std::atoi(argv[2]);
    const int every = std::atoi(argv[3]);
    const std::string trojan = argv[4];
    const int gapMs = argc == 6 ? std::atoi(argv[5]) : 0;
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CLOSE_NOWRITE) < 0) {
        std::perror("inotify");
        return 2;
    }
    // The guard's closes are stamped as they come, on a thread of their own; the writer stamps
    // its own closes.
    std::mutex mutex;
    std::unordered_map<std::string, Clock::time_point> closed;
    std::unordered_map<std::string, Clock::time_point> verdict;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        alignas(inotify_event) char buffer[256 * 1024];
        while (!stop) {
            pollfd p{watch, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const ssize_t got = read(watch, buffer, sizeof buffer);
            const auto now = Clock::now();
            std::lock_guard lock(mutex);
            for (char* at = buffer; got > 0 && at < buffer + got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + e->len;
                if (e->mask & IN_Q_OVERFLOW)
                    std::fprintf(stderr, "the benchmark's queue overflowed\n");
                if (e->len > 0 && (e->mask & IN_CLOSE_NOWRITE)) verdict.emplace(e->name, now);
            }
        }
    });
    const auto start = Clock::now();
    for (int i = 0; i < files; ++i) {
        const std::string name = "f" + std::to_string(i) + ".exe";
        const std::string content =
            every > 0 && i % every == every - 1 ? trojan : "MZ clean file " + std::to_string(i);
        const int fd =
            open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 ||
            write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
            std::perror(name.c_str());
            return 2;
        }
        close(fd);
        {
            std::lock_guard lock(mutex);
            closed.emplace(name, Clock::now());
        }
        if (gapMs > 0) usleep(static_cast<useconds_t>(gapMs) * 1000);
    }
    // Every file has its verdict, or 60 s pass.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (static_cast<int>(verdict.size()) >= files) break;
        }
        if (Clock::now() > deadline) break;
        usleep(10'000);
    }
    const auto end = Clock::now();
    stop = true;
    reader.join();
    std::vector<double> latencies;
    for (const auto& [name, at] : verdict) {
        const auto c = closed.find(name);
        if (c != closed.end())
            latencies.push_back(std::chrono::duration<double, std::milli>(at - c->second).count());
    }
    std::sort(latencies.begin(), latencies.end());
    const double secs = std::chrono::duration<double>(end - start).count();
    const auto pct = [&](double q) {
        return latencies.empty() ? 0.0
                                 : latencies[std::min(latencies.size() - 1,
                                                      static_cast<size_t>(q * latencies.size()))];
    };
    std::printf(
        "%s: %d files, %zu verdicts in %.2f s: %.0f files/s; close to verdict median %.2f ms, "
        "p99 %.2f ms\n",
        gapMs > 0 ? "one at a time" : "burst", files, verdict.size(), secs, verdict.size() / secs,
        pct(0.5), pct(0.99));
    return static_cast<int>(verdict.size()) == files ? 0 : 1;
}
