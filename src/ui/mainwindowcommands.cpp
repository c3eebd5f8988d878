// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mainwindowcommands.h"

#include "components/drivelist.h"
#include "components/droppedfiles.h"
#include "desktop/sessionstart.h"
#include "environment/paths.h"
#include "environment/startprogram.h"
#include "platform/installation.h"
#include "ui/driveclass.h"

namespace velmora {

// Only references are kept: everything the Context names must outlive these commands.
MainWindowCommands::MainWindowCommands(Context context)
    : prefix_(context.prefix),
      localpath(context.localpath),
      dryRun_(context.dryRun),
      registry_(context.registry),
      options(context.options),
      mainwindow(context.mainwindow),
      drives_(context.drives),
      scan_(context.scan),
      cleaner_(context.cleaner),
      scanCommands_(context.scanCommands),
      log_(context.log),
      ui_(context.ui) {}

void MainWindowCommands::drivescanlistClick(int row) {
    // A row outside the list is ignored without telling the window.
    if (row < 0 || row >= static_cast<int>(mainwindow.drivescanlist.size())) return;
    mainwindow.drivescanlist[row].ticked = !mainwindow.drivescanlist[row].ticked;
    ui_.mainWindowChanged();
}

void MainWindowCommands::followDriveClass(uint8_t type, bool& box, bool ticked) {
    // Only a change of the box ticks its drives: a click that leaves it as it was (a window
    // out of step with its model) keeps the ticks set by hand.
    if (box == ticked) return;
    box = ticked;
    // The rows of that drive type follow the box, then the window is told to redraw.
    applyDriveClass(mainwindow.drivescanlist, drives_, type, ticked);
    ui_.mainWindowChanged();
}

void MainWindowCommands::scannormalClick(bool ticked) {
    // Each class box maps to one drive type: normal to fixed, remove to removable, net to network.
    followDriveClass(kFixedDrive, mainwindow.scannormal, ticked);
}

void MainWindowCommands::scanremoveClick(bool ticked) {
    followDriveClass(kRemovableDrive, mainwindow.scanremove, ticked);
}

void MainWindowCommands::scannetClick(bool ticked) {
    followDriveClass(kNetworkDrive, mainwindow.scannet, ticked);
}

void MainWindowCommands::tickDrives(const std::string& letters) {
    for (DriveRow& row : mainwindow.drivescanlist) {
        for (const char letter : letters) {
            // Each letter is matched as a one-character drive name. The window is told of a change
            // even when no row matched.
            if (rowIsDrive(row, std::string(1, letter))) row.ticked = true;
        }
    }
    ui_.mainWindowChanged();
}

std::string MainWindowCommands::tickedDrives() const {
    std::string letters;
    // The result follows the drive list's order, not the rows' order. The `break` stops at the
    // first ticked row of a drive, so each drive adds its letter at most once.
    for (int i = 0; i < drives_.DriveCount(); ++i) {
        const std::string root = drives_.DriveName(i);
        for (const DriveRow& row : mainwindow.drivescanlist) {
            if (row.ticked && rowIsDrive(row, root)) {
                letters += root.substr(0, 1);
                break;
            }
        }
    }
    return letters;
}

void MainWindowCommands::Viewlog1Click() {
    Viewlog1Click([this](const std::filesystem::path&) {
        // The default viewer runs notepad inside the prefix on the Windows file name; the host
        // path it is handed goes unused.
        return platform::startProgram(prefix_, "notepad " + options.logoptions.filename);
    });
}

void MainWindowCommands::Viewlog1Click(
    const std::function<bool(const std::filesystem::path&)>& show) {
    // Opened even when logging is off; a log that is not there is said, not passed over.
    const std::string& file = options.logoptions.filename;
    const auto host = platform::hostPath(prefix_, file);
    std::error_code ec;
    // `exists` takes an error code, so a failed check counts as a missing file instead of
    // throwing.
    if (!host || !std::filesystem::exists(*host, ec)) {
        ui_.information("The log file " + file + " does not exist.");
        return;
    }
    if (!show(*host)) ui_.information("The log file " + file + " could not be opened.");
}

void MainWindowCommands::updatebrnClick() {
    // Refused silently while a scan or a clean runs.
    if (commandrunning) return;
    const std::vector<std::string> command = {platform::updaterProgram().string(), "--prefix",
                                              prefix_.root().string()};
    auto finished = [this](int) {
        // A scan running now takes the new database with the next command.
        if (!commandrunning && refreshDatabase) refreshDatabase();
    };
    // A UI that runs the updater itself returns true. Otherwise the updater starts as a host
    // program, and a failed start gets a message.
    if (ui_.runUpdater(command, finished)) return;
    if (!platform::startHostProgram(command)) {
        ui_.information("The updater " + command.front() + " could not be started.");
    }
}

void MainWindowCommands::Options1Click(const std::function<bool()>& runDialog) {
    if (commandrunning) {
        // A dropped-file or command-line scan leaves the window enabled: say why nothing opens.
        ui_.information("The options cannot be changed while a scan or a clean runs.");
        return;
    }
    // Cancel stores nothing here; `cancelOptions` reloads what the registry holds.
    if (!runDialog()) return;
    // A failed store still leaves the changed options in memory for this session.
    if (!SaveOptions(registry_, localpath, options)) {
        WriteLog("The options could not be stored in the registry.");
        ui_.information(
            "The options could not be stored in the registry. They hold for this session "
            "only.");
    }
    // The guard's start with the session follows the option; touched only when they differ.
    if (options.ombrixstartup != desktop::guardStartsWithSession()) {
        std::string error;
        // The session start is touched only when the option differs from its current state, so an
        // unchanged option writes nothing.
        if (!desktop::setGuardStartsWithSession(options.ombrixstartup, prefix_.root(), &error)) {
            WriteLog("The guard could not be set to start with the session: " + error);
            ui_.information("The guard could not be set to start with your session: " + error);
        }
    }
}

void MainWindowCommands::cancelOptions() {
    LoadOptions(registry_, localpath, options);
}

void MainWindowCommands::setstatus(bool isBusy, const std::string& text) {
    mainwindow.busy = isBusy;
    mainwindow.statustext = text;
    ui_.statusChanged(isBusy, text);
}

void MainWindowCommands::cleanallbtnClick() {
    // Called by itself after a scan too: the scan's own flag then stays as it was.
    const bool wasRunning = commandrunning;
    // Keeps the caller's flag: after a scan it stays set, and on its own it goes back to false.
    commandrunning = true;
    scanCommands_.cleanallbtnClick();
    commandrunning = wasRunning;
    // The dialog is pushed to the UI after the clean so that it shows its result.
    if (scanCommands_.scandlg) ui_.scanDialogUpdated(*scanCommands_.scandlg);
}

void MainWindowCommands::mdDropFilesFilesDroped(
    const std::vector<std::filesystem::path>& hostPaths) {
    // Drops are ignored silently while a command runs.
    if (commandrunning) return;
    const DroppedFiles dropped = collectDroppedFiles(prefix_, hostPaths);
    if (!dropped.unreachable.empty()) {
        std::string names;
        for (const std::string& name : dropped.unreachable) {
            WriteLog("Dropped item outside the prefix's drives: " + name);
            names += "\n" + name;
        }
        ui_.information(
            "No drive of the prefix reaches these dropped items, so they are not "
            "scanned:" +
            names);
    }
    // Both branches can run for one drop: first the message about unreachable names, then a scan
    // of the rest.
    if (!dropped.Files.empty()) scanDropped(dropped.Files);
}

void MainWindowCommands::stopRunningWork() {
    // Only requests the stop; the scan engine ends the scan at its next file.
    scan_.cancel();
}

}  // namespace velmora
