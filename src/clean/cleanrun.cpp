// SPDX-License-Identifier: GPL-3.0-or-later
// A clean run and its journal: the run's instructions are written down before anything
// changes and marked as they are carried out, so that a run that was stopped can be finished.

#include <ctime>

#include "clean/cleaner.h"
#include "clean/wineroute.h"
#include "environment/paths.h"
#include "platform/ownership.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUndoFolder = "Undo";

}  // namespace

std::optional<fs::path> newRecordFolder(const fs::path& undo) {
    std::error_code ec;
    platform::createFolders(undo, ec);
    if (ec) return std::nullopt;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    for (int n = 1; n < 1000; ++n) {
        const fs::path folder =
            undo / (n == 1 ? stamp : std::string(stamp) + "-" + std::to_string(n));
        if (platform::createFolder(folder, ec)) return folder;
        if (ec) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<fs::path> Cleaner::undoFolder() const {
    const auto program = platform::hostPath(prefix_, localpath);
    if (!program) return std::nullopt;
    return *program / kUndoFolder;
}

std::string Cleaner::recordName(const fs::path& folder) const {
    return localpath + kUndoFolder + "\\" + folder.filename().string() + "\\";
}

bool Cleaner::beginRun(const std::vector<std::string>& names) {
    journal_.reset();
    std::vector<tcleanlistrec> entries;
    for (const std::string& name : names) {
        const int e = findcleanentry(name);
        if (e >= 0 && !cleanlist.entry[e].cleaned) entries.push_back(cleanlist.entry[e]);
    }
    if (entries.empty()) {
        inRun_ = true;
        return true;
    }
    const auto undo = undoFolder();
    const auto folder = undo ? newRecordFolder(*undo) : std::nullopt;
    if (folder) journal_ = CleanJournal::create(*folder, entries, options.backup);
    if (!journal_) {
        std::error_code ec;
        if (folder) fs::remove_all(*folder, ec);
        WriteLog("CLEAN: Could not write the clean journal in " + localpath + kUndoFolder +
                 ": nothing was cleaned.");
        for (const tcleanlistrec& entry : entries) {
            observer_.problem({entry.name, localpath + kUndoFolder,
                               "PROBLEM: Could not write the clean journal.",
                               "SOLUTION: Make the program folder writable, then clean again."});
        }
        return false;
    }
    inRun_ = true;
    beginCleanRun();
    undo_.emplace(prefix_, registry_, *folder);
    WriteLog("CLEAN: Clean journal " + recordName(*folder));
    WriteLog("CLEAN: Undo record " + recordName(*folder));
    return true;
}

void Cleaner::stepCarriedOut(const std::string& entryName, size_t item, bool remote, int problems) {
    // A remote registry is never within reach, so trying again would not help; any other
    // problem may pass (a full disk, a file in use), so its step stays for the next try.
    if (!journal_ || (problems > 0 && !remote)) return;
    size_t first = 0;
    for (const CleanJournal::Step& step : journal_->steps()) {
        if (journal_->entries()[step.entry].name == entryName) break;
        ++first;
    }
    if (first + item >= journal_->steps().size()) return;
    // A registry change of the batch is on disk only once the batch is written: its step is
    // marked then, so that a run stopped before carries it out again.
    if (registry_.inBatch()) {
        batchSteps_.push_back(first + item);
        return;
    }
    markStepDone(first + item);
}

void Cleaner::markStepDone(size_t step) {
    if (!journal_->markDone(step)) {
        WriteLog("CLEAN: Could not mark a step done in " + recordName(journal_->folder()));
    }
}

void Cleaner::endRun() {
    // The batch is written before the journal is closed: a run stopped before the write
    // keeps its journal.
    endCleanRun();
    if (journal_) {
        const std::string name = recordName(journal_->folder());
        if (journal_->finished()) {
            journal_->remove();
            // A run that changed nothing leaves no record.
            std::error_code ec;
            if (!fs::exists(journal_->folder() / "undo.txt", ec))
                fs::remove_all(journal_->folder(), ec);
        } else {
            WriteLog("CLEAN: The clean run left " + std::to_string(journal_->left()) +
                     " instructions undone; they are kept in " + name);
        }
    }
    journal_.reset();
    undo_.reset();
    inRun_ = false;
}

std::vector<fs::path> Cleaner::unfinishedRuns() const {
    const auto undo = undoFolder();
    return undo ? CleanJournal::findUnfinished(*undo) : std::vector<fs::path>{};
}

bool Cleaner::finishRun(const fs::path& folder) {
    auto journal = CleanJournal::open(folder);
    if (!journal) {
        WriteLog("CLEAN: The clean journal in " + recordName(folder) + " cannot be read.");
        return false;
    }
    WriteLog("CLEAN: Finishing the clean in " + recordName(folder));
    journal_ = std::move(journal);
    inRun_ = true;
    beginCleanRun();
    undo_.emplace(prefix_, registry_, folder);
    // A copy: the entries are the journal's, and marking steps changes it.
    const std::vector<CleanJournal::Step> steps = journal_->steps();
    const std::vector<tcleanlistrec> entries = journal_->entries();
    size_t first = 0;
    std::vector<size_t> tried;
    for (size_t s = 0; s < steps.size(); ++s) {
        if (s > 0 && steps[s].entry != steps[s - 1].entry) first = s;
        if (steps[s].done) continue;
        const tcleanlistrec& entry = entries[steps[s].entry];
        WriteLog("CLEAN: Cleaning " + entry.name);
        journal_->markTried(s);
        tried.push_back(s);
        carryOut(entry, s - first);
    }
    // The batch's steps count as done only once it is written.
    endCleanRun();
    for (const size_t s : tried) giveUpIfTriedOut(s);
    const bool finished = journal_->finished();
    endRun();
    return finished;
}

// A step that failed in every try to finish it would keep the journal open for ever, and
// each session would try it again: after the last try it is reported and given up.
void Cleaner::giveUpIfTriedOut(size_t s) {
    const CleanJournal::Step& step = journal_->steps()[s];
    if (step.done || step.tries < CleanJournal::kFinishTries) return;
    const tcleanlistrec& entry = journal_->entries()[step.entry];
    const std::string what = CleanJournal::describe(step.item, entry.remote);
    WriteLog("CLEAN: Gave up after " + std::to_string(step.tries) +
             " tries to finish: " + entry.name + ": " + what);
    observer_.problem({entry.name, what, "PROBLEM: The instruction failed in every try.",
                       "SOLUTION: Carry it out by hand, then scan again."});
    markStepDone(s);
}

// The registry changes of every trojan a run cleans go into one batch, so that each registry
// file is read once and written once however many instructions touch it.
void Cleaner::beginCleanRun() {
    deferredProblems_.clear();
    batchSteps_.clear();
    registry_.beginBatch();
    if (const std::string line = wineRouteLine(registry_.changeRoute()); !line.empty())
        WriteLog("CLEAN: " + line);
}

void Cleaner::deferRegistryProblem(platform::RegRoot root, std::vector<std::string> block) {
    deferredProblems_.emplace_back(root, std::move(block));
}

void Cleaner::endCleanRun() {
    if (!registry_.inBatch()) return;
    const bool throughWine =
        registry_.changeRoute().way == platform::Registry::ChangeRoute::Way::Wine;
    const platform::Registry::BatchResult result = registry_.commitBatch();
    for (const auto& [root, block] : deferredProblems_) {
        if (result.of(root) == platform::RegStatus::Ok) continue;
        observer_.problem(block);
    }
    const bool written =
        result.machine == platform::RegStatus::Ok && result.user == platform::RegStatus::Ok;
    if (!written) WriteLog("CLEAN: The registry changes of this clean could not all be written.");
    // Through Wine, the changes are made but may be lost: say why they do not count.
    if (!written && throughWine) WriteLog("CLEAN: " + registry_.changeProblem() + ".");
    // Steps whose changes a failed write lost stay in the journal for the next try.
    if (written && journal_) {
        for (const size_t step : batchSteps_) markStepDone(step);
    }
    deferredProblems_.clear();
    batchSteps_.clear();
}

}  // namespace velmora
