#pragma once
// The main window's commands (the drive check list and its class boxes, View log, Update):
// they act on the main window's model, which the window mirrors, and the window only calls
// them.

#include <cstdint>
#include <string>

#include "environment/prefix.h"
#include "settings/options.h"
#include "ui/mainwindowmodel.h"
#include "ui/uiport.h"

namespace velmora {

class TDriveList;

class MainWindowCommands {
  public:
    // What the commands act on. `commandrunning` says a scan or a Clean All runs: Update is
    // refused then.
    struct Context {
        const platform::Prefix& prefix;
        const std::string& localpath;
        const optionsrec& options;
        MainWindowModel& mainwindow;
        TDriveList& drives;
        const bool& commandrunning;
        UiPort& ui;
    };
    explicit MainWindowCommands(Context context);
    MainWindowCommands(const MainWindowCommands&) = delete;
    MainWindowCommands& operator=(const MainWindowCommands&) = delete;

    const MainWindowModel& model() const { return mainwindow; }

    // --- the drive check list and the drive-class boxes ---
    // Toggles the tick of a row; a row that is not there is passed over.
    void drivescanlistClick(int row);
    // A class box is now `ticked` or not: the rows of every drive of its type follow it.
    void scannormalClick(bool ticked);
    void scanremoveClick(bool ticked);
    void scannetClick(bool ticked);
    // The letters of the drives whose rows are ticked, in the order of the drive list as it
    // is now: a row names its drive by its letter, so a drive added since start-up shifts no
    // tick.
    std::string tickedDrives() const;

    // --- the menus and the tool bar ---
    // Open the session log, start the updater; a file that is not there gets a message.
    void Viewlog1Click();
    void updatebrnClick();

  private:
    void followDriveClass(uint8_t type, bool& box, bool ticked);

    const platform::Prefix& prefix_;
    const std::string& localpath;
    const optionsrec& options;
    MainWindowModel& mainwindow;
    TDriveList& drives_;
    const bool& commandrunning;
    UiPort& ui_;
};

}  // namespace velmora
