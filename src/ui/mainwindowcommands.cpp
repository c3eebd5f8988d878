#include "ui/mainwindowcommands.h"

#include "components/drivelist.h"
#include "environment/paths.h"
#include "environment/startprogram.h"
#include "ui/driveclass.h"

namespace velmora {

MainWindowCommands::MainWindowCommands(Context context)
    : prefix_(context.prefix),
      localpath(context.localpath),
      options(context.options),
      mainwindow(context.mainwindow),
      drives_(context.drives),
      commandrunning(context.commandrunning),
      ui_(context.ui) {}

void MainWindowCommands::drivescanlistClick(int row) {
    if (row < 0 || row >= static_cast<int>(mainwindow.drivescanlist.size())) return;
    mainwindow.drivescanlist[row].ticked = !mainwindow.drivescanlist[row].ticked;
    ui_.mainWindowChanged();
}

void MainWindowCommands::followDriveClass(uint8_t type, bool& box, bool ticked) {
    box = ticked;
    applyDriveClass(mainwindow.drivescanlist, drives_, type, ticked);
    ui_.mainWindowChanged();
}

void MainWindowCommands::scannormalClick(bool ticked) {
    followDriveClass(kFixedDrive, mainwindow.scannormal, ticked);
}

void MainWindowCommands::scanremoveClick(bool ticked) {
    followDriveClass(kRemovableDrive, mainwindow.scanremove, ticked);
}

void MainWindowCommands::scannetClick(bool ticked) {
    followDriveClass(kNetworkDrive, mainwindow.scannet, ticked);
}

std::string MainWindowCommands::tickedDrives() const {
    std::string letters;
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
    // Opened even when logging is off; a log that is not there is said, not passed over.
    const std::string& file = options.logoptions.filename;
    const auto host = platform::hostPath(prefix_, file);
    std::error_code ec;
    if (!host || !std::filesystem::exists(*host, ec)) {
        ui_.information("The log file " + file + " does not exist.");
        return;
    }
    if (!platform::startProgram(prefix_, "notepad " + file)) {
        ui_.information("The log file " + file + " could not be opened.");
    }
}

void MainWindowCommands::updatebrnClick() {
    if (commandrunning) return;
    const std::string updater = localpath + "zentrel.exe";
    if (!platform::startProgram(prefix_, updater)) {
        ui_.information("The updater " + updater + " could not be started.");
    }
}

}  // namespace velmora
