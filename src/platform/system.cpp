// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system.h"

#include <pwd.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>
#include <vector>

namespace velmora::platform {

std::string computerName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The whole buffer: a name of HOST_NAME_MAX bytes needs its terminating zero too.
    if (::gethostname(name, sizeof name) != 0) return std::string();
    return std::string(name);
}

std::string userName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system sets no size; 16384 bytes is then used for the buffer.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r can succeed with `found` null when the effective uid has no entry. Then USER and
    // then LOGNAME are tried, empty values skipped, and an empty string is returned when all of
    // them fail.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        return std::string(found->pw_name);
    for (const char* variable : {"USER", "LOGNAME"}) {
        if (const char* value = std::getenv(variable); value && *value) return std::string(value);
    }
    return std::string();
}

uint32_t SystemClock::tickCount() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 5 s and 250000000 ns of monotonic time give 5250 ms. The cast keeps the low 32
    // bits, so the count wraps after about 49.7 days.
    uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps like GetTickCount
}

void sleepMs(unsigned ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

unsigned usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // When the affinity mask cannot be read, one processor is assumed; max also keeps the answer
    // at least 1.
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace velmora::platform
