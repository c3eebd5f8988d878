// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's scan of the files and folders it names; the main window's commands
// (ui/mainwindowscans.cpp) run the scan dialog around it as they do for a drop.

#include <iostream>

#include "app/commandline.h"
#include "app/program.h"
#include "environment/startprogram.h"
#include "platform/files.h"
#include "platform/installation.h"

namespace velmora {

bool Program::scancommandline() {
    chooseForThisRun(
        {.quiet = request().quiet, .backup = request().backup, .autoclean = request().clean});
    if (request().update) {
        chooseForThisRun({.quiet = true});
        // Waited for, so that a script learns from the exit status whether the database is
        // current; the updater prints its one-sentence result itself.
        const std::string updater = platform::updaterProgram().string();
        const int status =
            platform::runHostProgram({updater, "--silent", "--prefix", prefix().root().string()});
        if (status < 0) {
            WriteLog("The updater " + updater + " could not be started.");
            std::cerr << "velmora: the updater " << updater << " could not be started.\n";
            exitcode_ = 2;
        } else {
            WriteLog("The updater ended with status " + std::to_string(status) + ".");
            exitcode_ = status;
        }
        updateonly_ = true;
        Close();
        return false;
    }

    mainCommands_.commandrunning = true;
    scan_.resetCancel();
    // The main window first, so that the dialog opens on top of it.
    if (!options_.quiet) {
        mainwindow_.visible = true;
        ui_.showMainWindow();
    }
    scanCommands_.newScanDialog(!options_.quiet);
    mainCommands_.setstatus(true, "Scanning...");
    scan_.startCounting();
    // The count only sets the dialog's gauge and time-left estimate: a run without windows
    // shows neither, so it walks each named folder once instead of twice.
    if (!options_.quiet) {
        for (const std::string& path : request().paths) {
            if (!isSwitchArgument(path)) scan_.countNamed(path);
        }
    }
    scanCommands_.scandlg->progress.max = scan_.counts().filecount;
    scanCommands_.scandlg->progress.position = 0;
    scanCommands_.scandlg->animating = true;
    scan_.startScanning();
    for (const std::string& path : request().paths) {
        if (!isSwitchArgument(path)) scan_.scanNamed(path, true);
    }
    mainCommands_.endNamedScan(true, false);
    mainCommands_.commandrunning = false;
    ui_.scanDialogUpdated(*scanCommands_.scandlg);

    const bool found = !scanCommands_.scandlg->trojansfoundlist.empty();
    if (request().dryRun && found) {
        ui_.information(cleaner_.dryRunText());
        if (options_.quiet) Close();
    } else if (options_.autoclean && found) {
        mainCommands_.cleanallbtnClick();
    } else if (options_.quiet) {
        Close();
    }
    return found;
}

}  // namespace velmora
