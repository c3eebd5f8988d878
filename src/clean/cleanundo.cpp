// SPDX-License-Identifier: GPL-3.0-or-later
// The undo record of the open clean run: before each change the cleaner keeps what the
// change destroys. A change whose record cannot be written is not made.

#include "clean/cleaner.h"

namespace velmora {

// Counts the failure, logs it, and passes the observer the current entry together with the item,
// so the user sees what was left as it was and what to do about it.
void Cleaner::recordProblem(const std::string& item) {
    ++recordProblems_;
    WriteLog("CLEAN: Could not write the undo record for " + item + ": it is left as it is.");
    observer_.problem({currentEntry_, item, "PROBLEM: Could not write the undo record.",
                       "SOLUTION: Make the program folder writable, then clean again."});
}

// Returns true when no undo record is open, so there is nothing to keep, or when the value was
// kept. False means the record could not be written and the caller must leave the value alone.
// undoKey, undoMove and undoText follow the same rule.
bool Cleaner::undoValue(platform::RegRoot root, const std::string& key, const std::string& name,
                        const std::optional<platform::RegValue>& after) {
    if (!undo_ || undo_->keepValue(root, key, name, after)) return true;
    recordProblem(key + "\\" + name);
    return false;
}

bool Cleaner::undoKey(platform::RegRoot root, const std::string& key) {
    if (!undo_ || undo_->keepKey(root, key)) return true;
    recordProblem(key);
    return false;
}

bool Cleaner::undoMove(const std::string& from, const std::string& to) {
    if (!undo_ || undo_->noteMove(from, to)) return true;
    recordProblem(from);
    return false;
}

bool Cleaner::undoText(const std::filesystem::path& host, const std::string& after) {
    if (!undo_ || undo_->keepText(host, after)) return true;
    recordProblem(host.filename().string());
    return false;
}

// Reports a failure but returns nothing, so the caller cannot hold back the restart removal
// because of it.
void Cleaner::undoRestart(const std::string& path) {
    if (undo_ && !undo_->noteRestart(path)) recordProblem(path);
}

// Uses undo_ without checking it, so it expects an open record. RecordFailed also sets the refusal
// flag that changeRefused reads.
UndoRecord::Outcome Cleaner::undoRemoveFile(const std::string& path) {
    const UndoRecord::Outcome outcome = undo_->keepFile(path);
    if (outcome == UndoRecord::Outcome::RecordFailed) {
        recordProblem(path);
        changeRefused_ = true;
    }
    return outcome;
}

// Reading the flag also clears it, so each refusal is seen by one caller only.
bool Cleaner::changeRefused() {
    const bool refused = changeRefused_;
    changeRefused_ = false;
    return refused;
}

}  // namespace velmora
