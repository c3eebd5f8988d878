// SPDX-License-Identifier: GPL-3.0-or-later
// The scans the main window starts: its Scan command over the ticked drives and the scan of
// names dropped on it. The scan engine does the work; these open and close the scan dialog
// around it.

#include "ui/mainwindowcommands.h"
#include "ui/scantexts.h"

namespace velmora {

void MainWindowCommands::Collectfiledata1Click() {
    // Refused while a command runs. With no ticked drive, nothing happens at all.
    if (commandrunning) return;
    const std::string scanletters = tickedDrives();
    if (scanletters.empty()) return;
    commandrunning = true;
    // Clears a stop asked for earlier, for example by `stopRunningWork`, so it cannot end this
    // scan at once.
    scan_.resetCancel();
    runscan(scanletters);
    // Set again here because a failing step inside `runscan` skips its own caption change.
    if (scanCommands_.scandlg) scanCommands_.scandlg->setstopcaption("&Close");
    commandrunning = false;
    if (scanCommands_.scandlg) ui_.scanDialogUpdated(*scanCommands_.scandlg);
    ui_.mainWindowChanged();
}

void MainWindowCommands::runscan(const std::string& scanletters) {
    // The status line says "Scanning..." until the scan ends.
    setstatus(true, "Scanning...");
    WriteLog("Beginning Scan");
    try {
        // The dialog is only shown when the run is not quiet.
        scanCommands_.newScanDialog(!options.quiet);
        // The earlier dialog's findings can no longer be cleaned: a changed database may
        // be loaded now.
        if (refreshDatabase) refreshDatabase();
        mainwindow.enabled = false;
        Tscandlg& dlg = *scanCommands_.scandlg;
        dlg.progress.position = 0;
        dlg.animating = true;
        // Only this scan's finds can be cleaned afterwards.
        cleaner_.cleanlist.clear();
        scan_.scanDrives(scanletters);

        dlg.setstopcaption("&Close");
        dlg.progress.position = dlg.progress.max;
        dlg.animating = false;
        dlg.timeleft.clear();
        dlg.scanfileinfo = "Scan completed.";
        showFinalStatistics(dlg);
        WriteLog("Scan Complete");
        offerFindingsAndProblems(dlg,
                                 "There were problems detecting during scanning, do you wish to "
                                 "view the problem log?",
                                 true);
        // A dry run takes precedence over autoclean: it only lists what a clean would change and
        // cleans nothing.
        if (dryRun_) {
            ui_.information(cleaner_.dryRunText());
        } else if (options.autoclean) {
            // `cleanallbtnClick` keeps `commandrunning` set, since the scan still holds it.
            cleanallbtnClick();
        }

        // Reached only when no step threw, so a failed scan keeps its busy status text.
        setstatus(false, driveStatistics(scan_.counts()));
    } catch (...) {
        // A failing scan step ends the scan silently.
        scan_.stopTimer();
    }
}

void MainWindowCommands::showFinalStatistics(Tscandlg& dlg) {
    dlg.filesscanned = std::to_string(scan_.counts().scancount);
    dlg.elapsedtime = elapsedText(scan_.elapsedNow());
    // The trojan count is the number of names in the dialog's found list.
    dlg.trojansfound = std::to_string(dlg.trojansfoundlist.size());
}

void MainWindowCommands::offerFindingsAndProblems(Tscandlg& dlg, const char* question, bool ask) {
    // The Clean All and Details buttons are only switched on here, never off.
    if (!dlg.trojansfoundlist.empty()) {
        dlg.cleanallbtnEnabled = true;
        dlg.detailsbtnEnabled = true;
    }
    if (dlg.problemsseen) {
        scanCommands_.reportProblems("There were problems encountered while scanning, please see ",
                                     question, ask);
    }
}

void MainWindowCommands::endNamedScan(bool fillGauge, bool askAlways) {
    // A scan dialog must exist already: it is dereferenced unchecked.
    Tscandlg& dlg = *scanCommands_.scandlg;
    dlg.setstopcaption("&Close");
    scan_.stopTimer();
    dlg.animating = false;
    if (fillGauge) dlg.progress.position = dlg.progress.max;
    dlg.scanfileinfo = "Scan completed.";
    showFinalStatistics(dlg);
    offerFindingsAndProblems(dlg,
                             "There were problems detecting during cleaning, do you wish to view "
                             "the problem log?",
                             askAlways || !options.quiet);
    dlg.timeleft.clear();
    setstatus(false, namedStatistics(scan_.counts()));
}

void MainWindowCommands::scanDropped(const std::vector<std::string>& files) {
    if (commandrunning) return;
    commandrunning = true;
    scan_.resetCancel();
    // The dialog is shown even in a quiet run.
    scanCommands_.newScanDialog(true);
    if (refreshDatabase) refreshDatabase();
    setstatus(true, "Scanning...");
    cleaner_.cleanlist.clear();
    scanCommands_.scandlg->progress.position = 0;
    scanCommands_.scandlg->animating = true;
    scan_.startScanning();
    scan_.startCounting();
    // The names are counted in one full pass before any is scanned, so the gauge's maximum is the
    // total number of files.
    for (const std::string& name : files) scan_.countNamed(name);
    scanCommands_.scandlg->progress.max = scan_.counts().filecount;
    for (const std::string& name : files) scan_.scanNamed(name, false);
    // `fillGauge` is false, so the gauge stays where the scan left it.
    endNamedScan(false, true);
    commandrunning = false;
    ui_.scanDialogUpdated(*scanCommands_.scandlg);
}

}  // namespace velmora
