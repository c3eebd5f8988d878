// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/guardstatus.h"

#include <ctime>

#include "desktop/guardlock.h"
#include "guard/guardfinds.h"

namespace velmora {

namespace {

std::string clockTime(std::time_t when, const char* format) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char text[32];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

}  // namespace

GuardStatus readGuardStatus(const std::filesystem::path& prefixRoot) {
    GuardStatus status;
    const auto holder = desktop::GuardLock::holder(prefixRoot);
    if (!holder) return status;
    status.running = true;
    const std::string since = clockTime(holder->since, "%H:%M");
    // The file holds the finds of the guard that runs: it empties it when it starts.
    const std::vector<GuardFindLine> finds = readGuardFinds(guardFindsFile(prefixRoot));
    status.finds = finds.size();
    if (finds.empty()) {
        status.line = "Guard on since " + since + ": nothing found.";
        return status;
    }
    const GuardFindLine& last = finds.back();
    // Short enough for half the status bar; the latest find goes in its tool tip.
    status.line = "Guard: " + std::to_string(finds.size()) +
                  (finds.size() == 1 ? " trojan" : " trojans") + " found since " + since;
    status.last = "The last: " + last.trojan + " in " + last.path;
    for (const GuardFindLine& find : finds) {
        status.details +=
            clockTime(find.time, "%H:%M:%S") + "  " + find.trojan + " found in " + find.path + "\n";
    }
    return status;
}

}  // namespace velmora
