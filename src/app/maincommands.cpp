// The main window's own commands: the drive check list, the class boxes, the log and the
// updater.

#include "app/program.h"
#include "components/drivelist.h"
#include "environment/paths.h"
#include "environment/startprogram.h"
#include "ui/driveclass.h"

namespace velmora {

void Program::drivescanlistClick(int row) {
    if (row < 0 || row >= static_cast<int>(mainwindow.drivescanlist.size())) return;
    mainwindow.drivescanlist[row].ticked = !mainwindow.drivescanlist[row].ticked;
    ui_.mainWindowChanged();
}

void Program::scannormalClick() {
    applyDriveClass(mainwindow.drivescanlist, *DriveList, kFixedDrive, mainwindow.scannormal);
    ui_.mainWindowChanged();
}

void Program::scanremoveClick() {
    applyDriveClass(mainwindow.drivescanlist, *DriveList, kRemovableDrive, mainwindow.scanremove);
    ui_.mainWindowChanged();
}

void Program::scannetClick() {
    applyDriveClass(mainwindow.drivescanlist, *DriveList, kNetworkDrive, mainwindow.scannet);
    ui_.mainWindowChanged();
}

void Program::Viewlog1Click() {
    // Opened even when logging is off; a log that is not there is said, not passed over.
    const std::string& file = options.logoptions.filename;
    const auto host = platform::hostPath(prefix(), file);
    std::error_code ec;
    if (!host || !std::filesystem::exists(*host, ec)) {
        ui_.information("The log file " + file + " does not exist.");
        return;
    }
    if (!platform::startProgram(prefix(), "notepad " + file)) {
        ui_.information("The log file " + file + " could not be opened.");
    }
}

void Program::updatebrnClick() {
    if (commandrunning) return;
    const std::string updater = localpath + "zentrel.exe";
    if (!platform::startProgram(prefix(), updater)) {
        ui_.information("The updater " + updater + " could not be started.");
    }
}

}  // namespace velmora
