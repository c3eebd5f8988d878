// SPDX-License-Identifier: GPL-3.0-or-later
// A clean run that was stopped (a kill, a full disk) left its journal behind: the next session
// names it first, and a quiet run finishes it or says what is left.

#include <algorithm>

#include "app/program.h"
#include "ui/restoremodel.h"

namespace velmora {

// One record per folder from unfinishedRuns, in that order: total counts every journal step and
// left names each step not yet done as "entry: description", so a journal of five steps with two
// done gives total 5 and three lines.
std::vector<Program::UnfinishedClean> Program::unfinishedClean() const {
    std::vector<UnfinishedClean> found;
    for (const auto& folder : cleaner_.unfinishedRuns()) {
        UnfinishedClean run;
        run.record = cleaner_.recordName(folder);
        if (const auto journal = CleanJournal::open(folder)) {
            run.total = journal->steps().size();
            for (const CleanJournal::Step& step : journal->steps()) {
                if (step.done) continue;
                const tcleanlistrec& entry = journal->entries()[step.entry];
                run.left.push_back(entry.name + ": " +
                                   CleanJournal::describe(step.item, entry.remote));
            }
        } else {
            // A journal that cannot be opened still yields a record, with this line as everything
            // it has left.
            run.left.push_back("The journal cannot be read.");
        }
        found.push_back(std::move(run));
    }
    return found;
}

bool Program::finishUnfinishedClean() {
    return finishRuns(cleaner_.unfinishedRuns());
}

bool Program::finishRuns(const std::vector<std::filesystem::path>& runs) {
    // With nothing to finish no scan dialog is made and the result is success.
    if (runs.empty()) return true;
    // Problems go to a scan dialog's report, as those of any clean do.
    if (!scanCommands_.scandlg) scanCommands_.newScanDialog(false);
    // Cleared first so that only problems met by these runs bring up the report.
    scanCommands_.scandlg->problemsseen = false;
    bool all = true;
    // finishRun comes before the && so every run is tried even after one has failed.
    for (const auto& folder : runs) all = cleaner_.finishRun(folder) && all;
    if (scanCommands_.scandlg->problemsseen) scanCommands_.reportCleaningProblems(!options_.quiet);
    return all;
}

void Program::nameUnfinishedClean() {
    for (const UnfinishedClean& run : unfinishedClean()) {
        WriteLog("An unfinished clean was found in " + run.record + ": " +
                 std::to_string(run.left.size()) + " of " + std::to_string(run.total) +
                 " instructions are left.");
    }
}

// Each interrupted run is asked about on its own; a No leaves its journal in place, so the next
// session finds it again.
void Program::askUnfinishedClean() {
    for (const auto& folder : cleaner_.unfinishedRuns()) {
        const std::string date = recordDate(folder.filename().string());
        if (ui_.question("A clean of " + date + " was interrupted. Finish it now?")) {
            finishRuns({folder});
        } else {
            WriteLog("The interrupted clean of " + date + " is left for later.");
        }
    }
}

void Program::handleUnfinishedClean() {
    // Either the session's options or this request can make the run quiet.
    const bool quiet = options_.quiet || request().quiet;
    if (!quiet) {
        askUnfinishedClean();
        return;
    }
    // A quiet run asked to clean finishes every unfinished run without asking; otherwise it only
    // lists what each one has left.
    if (request().clean) {
        finishUnfinishedClean();
        return;
    }
    for (const UnfinishedClean& run : unfinishedClean()) {
        std::string text = "An unfinished clean in " + run.record + " has left:";
        for (const std::string& line : run.left) text += "\n  " + line;
        text += "\nRun velmora -x -c to finish it.";
        ui_.information(text);
    }
}

}  // namespace velmora
