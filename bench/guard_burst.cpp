// SPDX-License-Identifier: GPL-3.0-or-later
// The guard's burst benchmark: writes FILES files into FOLDER as fast as it can and, through
// inotify on the same folder, sees when each is closed after writing (the guard's cue) and
// when the guard, having read it, closes it again (its verdict). Prints files per second
// and the median and 99th percentile of the time from close to verdict.
//
//   guard_burst FOLDER FILES TROJAN_EVERY TROJAN_CONTENT

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: guard_burst FOLDER FILES TROJAN_EVERY TROJAN_CONTENT\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int files = std::atoi(argv[2]);
    const int every = std::atoi(argv[3]);
    const std::string trojan = argv[4];
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 ||
        inotify_add_watch(watch, folder.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        std::perror("inotify");
        return 2;
    }
    std::unordered_map<std::string, Clock::time_point> closed;
    std::unordered_map<std::string, Clock::time_point> verdict;
    alignas(inotify_event) char buffer[256 * 1024];
    const auto drain = [&] {
        for (;;) {
            const ssize_t got = read(watch, buffer, sizeof buffer);
            if (got <= 0) return;
            const auto now = Clock::now();
            for (char* p = buffer; p < buffer + got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                p += sizeof(inotify_event) + e->len;
                if (e->mask & IN_Q_OVERFLOW)
                    std::fprintf(stderr, "the benchmark's queue overflowed\n");
                if (e->len == 0) continue;
                if (e->mask & IN_CLOSE_WRITE) closed.emplace(e->name, now);
                if (e->mask & IN_CLOSE_NOWRITE) verdict.emplace(e->name, now);
            }
        }
    };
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
        if (i % 64 == 0) drain();
    }
    // Every file has its verdict, or 60 s pass.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (static_cast<int>(verdict.size()) < files && Clock::now() < deadline) {
        pollfd p{watch, POLLIN, 0};
        poll(&p, 1, 100);
        drain();
    }
    const auto end = Clock::now();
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
        "burst: %d files, %zu verdicts in %.2f s: %.0f files/s; close to verdict median %.2f ms, "
        "p99 %.2f ms\n",
        files, verdict.size(), secs, verdict.size() / secs, pct(0.5), pct(0.99));
    return static_cast<int>(verdict.size()) == files ? 0 : 1;
}
