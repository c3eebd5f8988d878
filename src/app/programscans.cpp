// The scans a person starts: the main window's Scan command over the ticked drives, the
// command line's files and folders, and names dropped on the main window. The scan engine
// does the work; these open and close the scan dialog around it.

#include <cstdio>

#include "app/program.h"
#include "environment/startprogram.h"
#include "platform/files.h"

namespace velmora {

void Program::Collectfiledata1Click() {
    if (mainCommands_.commandrunning) return;
    const std::string scanletters = mainCommands_.tickedDrives();
    if (scanletters.empty()) return;
    mainCommands_.commandrunning = true;
    scan_.cancelled = false;
    runscan(scanletters);
    if (scanCommands_.scandlg) scanCommands_.scandlg->setstopcaption("&Close");
    mainCommands_.commandrunning = false;
    if (scanCommands_.scandlg) ui_.scanDialogUpdated(*scanCommands_.scandlg);
    ui_.mainWindowChanged();
}

void Program::runscan(const std::string& scanletters) {
    mainCommands_.setstatus(true, "Scanning...");
    WriteLog("Beginning Scan");
    try {
        scanCommands_.newScanDialog(!options.quiet);
        mainwindow.enabled = false;
        Tscandlg& dlg = *scanCommands_.scandlg;
        dlg.progress.position = 0;
        dlg.animating = true;
        cleaner_.cleanlist.clear();
        scan_.scanDrives(scanletters);

        dlg.setstopcaption("&Close");
        dlg.progress.position = dlg.progress.max;
        dlg.animating = false;
        dlg.timeleft.clear();
        dlg.scanfileinfo = "Scan completed.";
        WriteLog("Scan Complete");
        if (!dlg.trojansfoundlist.empty()) {
            dlg.cleanallbtnEnabled = true;
            dlg.detailsbtnEnabled = true;
        }
        if (dlg.problemsseen) {
            scanCommands_.reportProblems(
                "There were problems encountered while scanning, please see ",
                "There were problems detecting during scanning, do you wish to view "
                "the problem log?",
                true);
        }
        if (request().dryRun) {
            ui_.information(cleaner_.dryRunText());
        } else if (options.autoclean) {
            mainCommands_.cleanallbtnClick();
        }

        const long s = scan_.elapsedsecs;
        char line[128];
        if (s >= 2) {
            std::snprintf(line, sizeof line, "%ld files scanned in %ldm:%lds @ %2.1f files/s",
                          scan_.scancount, s / 60, s % 60,
                          static_cast<double>(scan_.ratesum) / static_cast<double>(s));
        } else {
            std::snprintf(line, sizeof line, "%ld files scanned in %ldm:%lds @ %ld files/s",
                          scan_.scancount, s / 60, s % 60, scan_.scancount);
        }
        mainCommands_.setstatus(false, line);
    } catch (...) {
        // A failing scan step ends the scan silently.
        scan_.elapsedEnabled = false;
    }
}

void Program::endNamedScan(bool fillGauge, bool askAlways) {
    Tscandlg& dlg = *scanCommands_.scandlg;
    dlg.setstopcaption("&Close");
    scan_.elapsedEnabled = false;
    dlg.animating = false;
    if (fillGauge) dlg.progress.position = dlg.progress.max;
    dlg.scanfileinfo = "Scan completed.";
    if (!dlg.trojansfoundlist.empty()) {
        dlg.cleanallbtnEnabled = true;
        dlg.detailsbtnEnabled = true;
    }
    if (dlg.problemsseen) {
        scanCommands_.reportProblems(
            "There were problems encountered while scanning, please see ",
            "There were problems detecting during cleaning, do you wish to view the "
            "problem log?",
            askAlways || !options.quiet);
    }
    dlg.timeleft.clear();
    mainCommands_.setstatus(false, scan_.namedStatistics());
}

bool Program::scancommandline() {
    if (request().quiet) options.quiet = true;
    if (request().backup) options.backup = true;
    if (request().clean) options.autoclean = true;
    if (request().update) {
        options.quiet = true;
        platform::startProgram(prefix(), localpath + "zentrel.exe /silent");
        updateonly = true;
        Close();
        return false;
    }

    mainCommands_.commandrunning = true;
    scan_.cancelled = false;
    // The main window first, so that the dialog opens on top of it.
    if (!options.quiet) {
        mainwindow.visible = true;
        ui_.showMainWindow();
    }
    scanCommands_.newScanDialog(!options.quiet);
    mainCommands_.setstatus(true, "Scanning...");
    scan_.filecount = 0;
    for (const std::string& path : request().paths) scan_.countNamed(path);
    scanCommands_.scandlg->progress.max = scan_.filecount;
    scanCommands_.scandlg->progress.position = 0;
    scanCommands_.scandlg->animating = true;
    scan_.startElapsed();
    scan_.scancount = 0;
    for (const std::string& path : request().paths) {
        if (!isSwitchArgument(path)) scan_.scanNamed(path, true);
    }
    endNamedScan(true, false);
    mainCommands_.commandrunning = false;
    ui_.scanDialogUpdated(*scanCommands_.scandlg);

    const bool found = !scanCommands_.scandlg->trojansfoundlist.empty();
    if (request().dryRun && found) {
        ui_.information(cleaner_.dryRunText());
        if (options.quiet) Close();
    } else if (options.autoclean && found) {
        mainCommands_.cleanallbtnClick();
    } else if (options.quiet) {
        Close();
    }
    return found;
}

void Program::mdDropFilesFilesDroped(const std::vector<std::string>& files) {
    if (mainCommands_.commandrunning) return;
    mainCommands_.commandrunning = true;
    scan_.cancelled = false;
    scanCommands_.newScanDialog(true);
    mainCommands_.setstatus(true, "Scanning...");
    cleaner_.cleanlist.clear();
    scanCommands_.scandlg->progress.position = 0;
    scanCommands_.scandlg->animating = true;
    scan_.startElapsed();
    scan_.scancount = 0;
    scan_.filecount = 0;
    for (const std::string& name : files) scan_.countNamed(name);
    scanCommands_.scandlg->progress.max = scan_.filecount;
    for (const std::string& name : files) scan_.scanNamed(name, false);
    endNamedScan(false, true);
    mainCommands_.commandrunning = false;
    ui_.scanDialogUpdated(*scanCommands_.scandlg);
}

}  // namespace velmora
