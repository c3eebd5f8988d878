// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The finds of the running guard since its start, in "<prefix>/velmora-guard.finds": one line
// per find, "time<TAB>trojan<TAB>Windows path", appended whole. The main window reads it.
// Names are kept as the session log shows them, their control characters written as "\xNN":
// a line break or a tab in a file name can neither end the line nor add a find.

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora {

struct GuardFindLine {
    std::time_t time = 0;
    std::string trojan;
    std::string path;
};

std::filesystem::path guardFindsFile(const std::filesystem::path& prefixRoot);
// Empties the file at the guard's start.
bool clearGuardFinds(const std::filesystem::path& file);
bool appendGuardFind(const std::filesystem::path& file, const GuardFindLine& find);
// The finds in the file, oldest first; none when it is missing. Lines cut short, and lines
// that are not three fields free of control characters with a time of digits, are skipped.
std::vector<GuardFindLine> readGuardFinds(const std::filesystem::path& file);

}  // namespace velmora
