// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Putting a clean run back from its undo record, listing the records, and removing old ones.

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "environment/prefix.h"
#include "registry/registry.h"

namespace velmora {

using RestoreLog = std::function<void(const std::string&)>;

struct RestoreResult {
    int restored = 0;  // entries put back
    int kept = 0;      // entries left because what is there changed since the clean
    int failed = 0;    // entries that could not be put back
};

// Puts back every entry of the record in `folder`, last change first. What changed since the
// clean is never overwritten: it is reported and the restore goes on. Each step is logged.
// The restore keeps a journal in the record: one stopped part-way is finished by the next.
// Only a record of the running user (or root) that no one else may change is read; run as
// root on another user's prefix, the restore is made as that user.
RestoreResult restoreRecord(const platform::Prefix& prefix, platform::Registry& registry,
                            const std::filesystem::path& folder, const RestoreLog& log);

// One record as --list-undo and the windows show it.
struct UndoRecordInfo {
    std::string name;  // the folder's name: the run's date and time
    std::filesystem::path folder;
    std::vector<std::string> trojans;
    int files = 0, moves = 0, values = 0, keys = 0, texts = 0, restarts = 0;
    bool unfinished = false;  // its journal still has steps left
    bool restored = false;    // it was put back once (its marker file is there)
    std::string summary() const;
};

// The file whose presence marks a record as put back.
inline constexpr const char* kRestoredMarker = "restored.txt";

// The records below `undoFolder`, oldest first.
std::vector<UndoRecordInfo> listUndoRecords(const std::filesystem::path& undoFolder);

// Removes the records older than `days` days at `now` (by the date in their name), except
// those of an unfinished run. Each removal is logged.
void expireUndoRecords(const std::filesystem::path& undoFolder, int days, std::time_t now,
                       const RestoreLog& log);

}  // namespace velmora
