// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/restoremodel.h"

#include <algorithm>
#include <cctype>

namespace velmora {

namespace {

// Checks the half-open range [from, to); an empty range counts as all digits.
bool digits(const std::string& text, size_t from, size_t to) {
    return std::all_of(text.begin() + static_cast<long>(from), text.begin() + static_cast<long>(to),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A zero adds nothing; otherwise ", " separates the parts. Files 2 and keys 1 give "2 files, 1
// key".
void count(std::string& text, int n, const char* one, const char* many) {
    if (n == 0) return;
    if (!text.empty()) text += ", ";
    text += std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string recordDate(const std::string& name) {
    // Only eight digits, a dash, then six digits are reformatted, into a "YYYY-MM-DD HH:MM:SS"
    // form. Anything past the fifteenth character is dropped; any other name is returned as it is.
    if (name.size() < 15 || name[8] != '-' || !digits(name, 0, 8) || !digits(name, 9, 15))
        return name;
    return name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2) + " " +
           name.substr(9, 2) + ":" + name.substr(11, 2) + ":" + name.substr(13, 2);
}

std::vector<RestoreRow> restoreRows(const std::vector<UndoRecordInfo>& records) {
    std::vector<RestoreRow> rows;
    // Reverse iteration puts the last record in the list first.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        RestoreRow row;
        row.name = it->name;
        row.date = recordDate(it->name);
        for (const std::string& trojan : it->trojans)
            row.trojans += (row.trojans.empty() ? "" : ", ") + trojan;
        count(row.changes, it->files, "file", "files");
        count(row.changes, it->moves, "rename", "renames");
        count(row.changes, it->values, "value", "values");
        count(row.changes, it->keys, "key", "keys");
        count(row.changes, it->texts, "text file", "text files");
        count(row.changes, it->restarts, "removal at restart", "removals at restart");
        // A record with every count at zero still gets a row.
        if (row.changes.empty()) row.changes = "nothing kept";
        row.unfinished = it->unfinished;
        row.restored = it->restored;
        // Unfinished takes precedence over restored when both are set.
        row.state = it->unfinished ? "Unfinished" : it->restored ? "Restored" : "";
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string restoreQuestion(const RestoreRow& row) {
    std::string text = "Put back what the clean of " + row.date + " changed (" + row.changes +
                       ")? What has changed since is kept as it is.";
    if (row.restored) text += " This record was restored before.";
    return text;
}

std::string unfinishedRestoreText(const RestoreRow& row) {
    return "The clean of " + row.date +
           " is unfinished. Finish it first (the program asks at start-up), then restore it.";
}

std::string restoreResultText(const std::optional<RestoreResult>& result,
                              const std::vector<std::string>& steps) {
    // With no result at all, only a fixed message is returned and the steps are not shown.
    if (!result) return "The undo record could not be restored. The log says why.";
    std::string text = std::to_string(result->restored) + " put back, " +
                       std::to_string(result->kept) + " kept because it changed since the clean, " +
                       std::to_string(result->failed) + " could not be put back.";
    // Each step goes on its own line below the totals.
    for (const std::string& step : steps) text += "\n" + step;
    return text;
}

}  // namespace velmora
