// SPDX-License-Identifier: GPL-3.0-or-later
// The scan dialog's commands and the problem report.

#include "ui/scandlgcommands.h"

#include <cerrno>
#include <cstring>

#include "environment/paths.h"
#include "environment/startprogram.h"
#include "platform/atomicfile.h"
#include "ui/scantexts.h"

namespace velmora {

// Each reference is bound once here, so everything the context names must outlive this object.
// cleanlist is taken from cleaner_, which works only because the class declares cleaner_ before
// cleanlist.
ScanDlgCommands::ScanDlgCommands(Context context)
    : prefix_(context.prefix),
      localpath(context.localpath),
      commandLineRun_(context.commandLineRun),
      options(context.options),
      mainwindow(context.mainwindow),
      scan_(context.scan),
      cleaner_(context.cleaner),
      log_(context.log),
      ui_(context.ui),
      close_(std::move(context.close)),
      cleanlist(cleaner_.cleanlist) {}

void ScanDlgCommands::newScanDialog(bool show) {
    // The dialog of an earlier scan stays alive: a command still running on it (Clean All
    // lets messages through, and a drop can start a scan then) keeps working on its own.
    // Its clean list is gone, so it can no longer clean or show details.
    if (scandlg) {
        // The earlier dialog's clean and details buttons are turned off, and its window is told,
        // before the pointer moves into earlierScanDialogs_. That keeps the earlier window alive
        // and showing it can no longer clean.
        scandlg->cleanbtnEnabled = false;
        scandlg->cleanallbtnEnabled = false;
        scandlg->detailsbtnEnabled = false;
        ui_.scanDialogUpdated(*scandlg);
        earlierScanDialogs_.push_back(std::move(scandlg));
    }
    scandlg = std::make_unique<Tscandlg>();
    scandlg->visible = show;
    // The callback captures this, so it forwards problem blocks only while this object lives. It
    // passes on each block as addproblem escaped it.
    scandlg->onproblem = [this](const std::vector<std::string>& lines) {
        ui_.problemRecorded(lines);
    };
    scan_.newScan();
    // lastRefresh_ goes back to the clock's epoch, so the new dialog's first keepGoing normally
    // refreshes at once instead of waiting out the interval left over from the earlier scan.
    lastRefresh_ = {};
    refreshedAnimating_ = false;
    ui_.scanDialogChanged();
}

// Expects scandlg to exist. When hostPath gives no host path, no write is tried and false comes
// back.
bool ScanDlgCommands::saveProblemReport() {
    const std::string file = localpath + "problems.log";
    const auto host = platform::hostPath(prefix(), file);
    return host && platform::writeFileAtomically(*host, scandlg->problemText());
}

void ScanDlgCommands::reportProblems(const std::string& logText, const std::string& question,
                                     bool ask) {
    // Clearing problemsseen marks these problems as reported; a later addproblem sets it again.
    scandlg->problemsseen = false;
    const std::string file = localpath + "problems.log";
    WriteLog(logText + file);
    // errno is zeroed so that a failure that sets no errno is logged as the folder being outside
    // the prefix, not with some stale error.
    errno = 0;
    if (!saveProblemReport()) {
        // Nothing to view then: say so instead of offering the file, and keep the report
        // where the person sees it.
        const int error = errno;
        WriteLog("Could not save the problem report to " + file + ": " +
                 (error ? std::strerror(error) : "its folder is not in the prefix"));
        scandlg->problemReportUnsaved = true;
        // A quiet run puts the whole report in the message. An interactive run points to the
        // Details window only when ask is set. Otherwise the log line and problemReportUnsaved
        // remain, and detailsText then appends the report.
        if (options.quiet) {
            ui_.information("The problem report could not be saved to " + file + ":\n" +
                            unsavedReportText());
        } else if (ask) {
            ui_.information("The problem report could not be saved to " + file +
                            ". The Details window shows it.");
        }
        return;
    }
    // Reset after a good save, so detailsText stops appending the report once a later report was
    // written.
    scandlg->problemReportUnsaved = false;
    if (ask && ui_.question(question)) platform::startProgram(prefix(), "notepad " + file);
}

// The scan is cancelled first in every case. A caption other than "&Close" only logs the
// interruption; the scan learns of it from keepGoing. "&Close" ends the session in a command-line
// run, and otherwise hides the dialog and re-enables the main window.
void ScanDlgCommands::CancelBtnClick() {
    scan_.cancel();
    if (!scandlg) return;
    if (scandlg->cancelcaption == "&Close" && commandLineRun_) {
        Close();
        return;
    }
    if (scandlg->cancelcaption != "&Close") {
        WriteLog("Scan Interrupted");
        return;
    }
    mainwindow.enabled = true;
    scandlg->visible = false;
    ui_.scanDialogChanged();
}

// The clean buttons follow whether the selected name's clean entry is still uncleaned. An
// out-of-range selection or an unknown name leaves the buttons as they were.
void ScanDlgCommands::trojansfoundlistClick() {
    Tscandlg& dlg = *scandlg;
    if (dlg.selected < 0 || dlg.selected >= static_cast<int>(dlg.trojansfoundlist.size())) return;
    const int e = findcleanentry(dlg.trojansfoundlist[dlg.selected]);
    if (e < 0) return;
    const bool enable = !cleanlist.entry[e].cleaned;
    dlg.cleanbtnEnabled = enable;
    dlg.cleanallbtnEnabled = enable;
}

// Names with no clean entry, and entries already cleaned, are skipped. The plan can therefore be
// shorter than the list, or empty.
std::vector<ScanDlgCommands::PlannedClean> ScanDlgCommands::plannedClean(bool all) {
    std::vector<PlannedClean> plans;
    if (!scandlg) return plans;
    const Tscandlg& dlg = *scandlg;
    std::vector<std::string> names;
    if (all) {
        names = dlg.trojansfoundlist;
    } else if (dlg.selected >= 0 && dlg.selected < static_cast<int>(dlg.trojansfoundlist.size())) {
        names.push_back(dlg.trojansfoundlist[dlg.selected]);
    }
    // One batch for all entries, so that a running Wine is asked once.
    const bool batch = !cleaner_.registry().inBatch();
    if (batch) cleaner_.registry().beginBatch();
    for (const std::string& name : names) {
        const int e = findcleanentry(name);
        if (e < 0 || cleanlist.entry[e].cleaned) continue;
        plans.push_back({name, cleaner_.plannedChanges(cleanlist.entry[e])});
    }
    if (batch) cleaner_.registry().commitBatch();
    return plans;
}

void ScanDlgCommands::cleanbtnClick() {
    Tscandlg& dlg = *scandlg;
    if (dlg.selected < 0 || dlg.selected >= static_cast<int>(dlg.trojansfoundlist.size())) return;
    // The list is disabled and animating is set during the clean: keepGoing refreshes the window
    // whenever animating flips.
    dlg.foundlistEnabled = false;
    dlg.animating = true;
    dlg.problemsseen = false;
    cleantrojan(dlg.trojansfoundlist[dlg.selected]);
    dlg.animating = false;
    dlg.foundlistEnabled = true;
    // Both clean buttons go off after the attempt, whatever its outcome. A new click on the list
    // turns them on again for an entry still uncleaned.
    dlg.cleanbtnEnabled = false;
    dlg.cleanallbtnEnabled = false;
    if (dlg.problemsseen) reportCleaningProblems(true);
}

void ScanDlgCommands::cleanallbtnClick() {
    Tscandlg& dlg = *scandlg;
    dlg.foundlistEnabled = false;
    dlg.animating = true;
    dlg.problemsseen = false;
    // A copy: cleaning never changes the found list, but the window may during messages.
    const std::vector<std::string> names = dlg.trojansfoundlist;
    // One run for the whole list: its journal is written before the first change.
    if (cleaner_.beginRun(names)) {
        for (const std::string& name : names) {
            cleantrojan(name);
            processMessages();
        }
    }
    // endRun is called whether or not beginRun succeeded.
    cleaner_.endRun();
    dlg.animating = false;
    dlg.foundlistEnabled = true;
    dlg.cleanbtnEnabled = false;
    dlg.cleanallbtnEnabled = false;
    dlg.detailsbtnEnabled = false;
    // A quiet run saves the report without asking, then closes the session.
    if (dlg.problemsseen) reportCleaningProblems(!options.quiet);
    if (options.quiet) Close();
}

void ScanDlgCommands::reportCleaningProblems(bool ask) {
    reportProblems("There were problems encountered while cleaning, please see ",
                   "There were problems detecting during cleaning, do you wish to view the "
                   "problem log?",
                   ask);
}

// Each entry gives its name, then either " * Cleaned" or the target of each cleaner whose id is 1,
// then an empty line, all with CR LF line ends.
std::string ScanDlgCommands::detailsText() const {
    std::string text;
    for (const tcleanlistrec& entry : cleanlist.entry) {
        text += entry.name + "\r\n";
        if (entry.cleaned) {
            text += " * Cleaned\r\n";
        } else {
            for (const tcleanrec& item : entry.cleaners) {
                if (item.id == 1) text += " * " + item.target + "\r\n";
            }
        }
        text += "\r\n";
    }
    if (scandlg && scandlg->problemReportUnsaved) {
        text += "The problem report could not be saved:\r\n" + scandlg->problemText();
    }
    return text;
}

std::string ScanDlgCommands::unsavedReportText() const {
    std::string text;
    // Uses LF line ends, where problemText uses CR LF.
    for (const std::string& line : scandlg->ProblemReport) text += line + "\n";
    return text;
}

std::string ScanDlgCommands::tinfodbbtnClick() const {
    const Tscandlg& dlg = *scandlg;
    if (dlg.selected < 0 || dlg.selected >= static_cast<int>(dlg.trojansfoundlist.size()))
        return {};
    return dlg.trojansfoundlist[dlg.selected];
}

bool ScanDlgCommands::keepGoing() {
    // The windows can repaint only in here, and follow the models a few times a second: a
    // repaint every few files would cost more than scanning them. The scan's end shows the
    // final state anyway.
    // A scan that begins or ends is shown at once, whenever the last refresh was.
    const auto now = std::chrono::steady_clock::now();
    const bool animating = scandlg && scandlg->animating;
    // With the 200 ms interval, a call 150 ms after the last refresh skips the repaint unless
    // animating changed. processMessages still runs on every call, so Stop keeps working between
    // repaints.
    if (now - lastRefresh_ >= kRefreshInterval || animating != refreshedAnimating_) {
        lastRefresh_ = now;
        refreshedAnimating_ = animating;
        if (scandlg) ui_.scanDialogUpdated(*scandlg);
        ui_.mainWindowChanged();
    }
    ui_.processMessages();
    // Once the scan is cancelled this returns false, which tells the caller to stop.
    return !scan_.cancelled();
}

void ScanDlgCommands::progressRange(long max) {
    if (!scandlg) return;
    scandlg->progress.max = max;
    // Each new range starts the gauge from zero.
    scandlg->progress.position = 0;
}

void ScanDlgCommands::progressStep() {
    if (scandlg) scandlg->progress.advance(1);
}

void ScanDlgCommands::currentItem(const std::string& text) {
    if (scandlg) scandlg->scanfileinfo = text;
}

void ScanDlgCommands::phaseBegun(ScanPhase phase) {
    currentItem(phaseText(phase));
}

void ScanDlgCommands::namedItemBegun(const std::string& item, const ScanCounts& counts) {
    if (!scandlg) return;
    scandlg->scanfileinfo = shownPath(item);
    scandlg->filesscanned = std::to_string(counts.scancount);
    scandlg->elapsedtime = namedElapsedText(counts.elapsedsecs);
}

void ScanDlgCommands::folderEntered(const std::string& path) {
    // While the application is minimised, folder names are not copied into the dialog.
    if (!scandlg || ui_.minimized()) return;
    scandlg->scanfileinfo = shownPath(path);
}

void ScanDlgCommands::timerTicked(const ScanCounts& counts) {
    if (!scandlg) return;
    scandlg->filesscanned = std::to_string(counts.scancount);
    scandlg->elapsedtime = elapsedText(counts.elapsedsecs);
    // When there is no estimate, the last time-left text stays as it was.
    if (auto left = timeLeftText(counts)) scandlg->timeleft = std::move(*left);
}

void ScanDlgCommands::archiveShown(bool shown) {
    if (!scandlg) return;
    // Hiding the archive gauge also clears the member text, so no stale archive name remains.
    if (!shown) scandlg->arcfile.clear();
    scandlg->dprogress.visible = shown;
}

void ScanDlgCommands::archiveMember(const std::string& archivePath, const std::string& member) {
    if (scandlg) scandlg->arcfile = archiveMemberText(archivePath, member);
}

void ScanDlgCommands::archiveProgress(int percent) {
    if (scandlg) scandlg->dprogress.position = percent;
}

void ScanDlgCommands::trojanFound(int trojanIndex, const std::string& path) {
    // This only records the clean entry; the found list gets its line through trojanListed.
    cleaner_.addcleanrecord(trojanIndex, path);
}

void ScanDlgCommands::trojanListed(const std::string& name) {
    if (!scandlg) return;
    scandlg->addfound(name);
    // The count text is taken from the list's size after the insert.
    scandlg->trojansfound = std::to_string(scandlg->trojansfoundlist.size());
}

void ScanDlgCommands::problem(const std::vector<std::string>& lines) {
    if (scandlg) scandlg->addproblem(lines);
}

void ScanDlgCommands::information(const std::string& text) {
    ui_.information(text);
}

}  // namespace velmora
