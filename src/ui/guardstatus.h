// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main window shows of the guard running on its prefix: a line for the status bar
// and the finds since the guard started, for the details.

#include <cstddef>
#include <filesystem>
#include <string>

namespace velmora {

struct GuardStatus {
    bool running = false;
    size_t finds = 0;
    std::string line;     // empty when no guard runs
    std::string last;     // the latest find, for the line's tool tip
    std::string details;  // one line per find, oldest first
};

GuardStatus readGuardStatus(const std::filesystem::path& prefixRoot);

}  // namespace velmora
