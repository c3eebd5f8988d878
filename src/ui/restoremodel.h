// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Restore window's rows and texts: the undo records newest first, what each holds,
// whether it was put back already, and what a restore did.

#include <optional>
#include <string>
#include <vector>

#include "clean/restore.h"

namespace velmora {

// "20260101-093000" (an undo record's name) as "2026-01-01 09:30:00"; another name as it is.
std::string recordDate(const std::string& name);

struct RestoreRow {
    std::string name;  // the record's folder name, what restoreUndo takes
    std::string date;
    std::string trojans;
    std::string changes;  // "2 files, 1 value, ..." of what the record keeps
    std::string state;    // "", "Restored" or "Unfinished"
    bool unfinished = false;
    bool restored = false;
};

// Newest first.
std::vector<RestoreRow> restoreRows(const std::vector<UndoRecordInfo>& records);

std::string restoreQuestion(const RestoreRow& row);
// Nothing to restore for an unfinished run: why.
std::string unfinishedRestoreText(const RestoreRow& row);
// What a restore did: its counts, then each step; `result` empty when it could not start.
std::string restoreResultText(const std::optional<RestoreResult>& result,
                              const std::vector<std::string>& steps);

}  // namespace velmora
