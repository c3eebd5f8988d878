// The undo record of the open clean run: before each change the cleaner keeps what the
// change destroys. A change whose record cannot be written is not made.

#include "clean/cleaner.h"

namespace velmora {

void Cleaner::recordProblem(const std::string& item) {
    ++recordProblems_;
    WriteLog("CLEAN: Could not write the undo record for " + item + ": it is left as it is.");
    observer_.problem({currentEntry_, item, "PROBLEM: Could not write the undo record.",
                       "SOLUTION: Make the program folder writable, then clean again."});
}

bool Cleaner::undoValue(platform::RegRoot root, const std::string& key, const std::string& name,
                        int& id) {
    id = 0;
    if (!undo_) return true;
    const auto kept = undo_->keepValue(root, key, name);
    if (!kept) {
        recordProblem(key + "\\" + name);
        return false;
    }
    id = *kept;
    return true;
}

void Cleaner::undoValueChanged(int id) {
    if (undo_ && id > 0) undo_->valueChanged(id);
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

bool Cleaner::undoText(const std::filesystem::path& host) {
    if (!undo_ || undo_->keepText(host)) return true;
    recordProblem(host.filename().string());
    return false;
}

void Cleaner::undoTextChanged(const std::filesystem::path& host) {
    if (undo_) undo_->textChanged(host);
}

void Cleaner::undoRestart(const std::string& path) {
    if (undo_ && !undo_->noteRestart(path)) recordProblem(path);
}

UndoRecord::Outcome Cleaner::undoRemoveFile(const std::string& path) {
    const UndoRecord::Outcome outcome = undo_->keepFile(path);
    if (outcome == UndoRecord::Outcome::RecordFailed) {
        recordProblem(path);
        changeRefused_ = true;
    }
    return outcome;
}

bool Cleaner::changeRefused() {
    const bool refused = changeRefused_;
    changeRefused_ = false;
    return refused;
}

}  // namespace velmora
