// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's commands (Scan, the drive check list and its class boxes, View log,
// Update, Options, drops, the status line, closing): they act on the main window's model,
// which the window mirrors, and the window only calls them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "clean/cleaner.h"
#include "environment/prefix.h"
#include "log/sessionlog.h"
#include "registry/registry.h"
#include "scan/scanengine.h"
#include "settings/options.h"
#include "ui/mainwindowmodel.h"
#include "ui/scandlgcommands.h"
#include "ui/uiport.h"

namespace velmora {

class TDriveList;

class MainWindowCommands {
  public:
    // What the commands act on.
    struct Context {
        const platform::Prefix& prefix;
        const std::string& localpath;
        // The run asks for a dry run: a scan that ends lists what a clean would change.
        bool dryRun;
        platform::Registry& registry;
        optionsrec& options;
        MainWindowModel& mainwindow;
        TDriveList& drives;
        ScanEngine& scan;
        Cleaner& cleaner;
        ScanDlgCommands& scanCommands;
        SessionLog& log;
        UiPort& ui;
    };
    explicit MainWindowCommands(Context context);
    MainWindowCommands(const MainWindowCommands&) = delete;
    MainWindowCommands& operator=(const MainWindowCommands&) = delete;

    const MainWindowModel& model() const { return mainwindow; }

    // A scan or a Clean All is running: Scan, Options, Update and drops are refused then.
    bool commandrunning = false;
    // Loads the database again when its file changed; called between commands (before a
    // scan, when the updater the window started has ended), never in the middle of one.
    std::function<void()> refreshDatabase;

    // --- scanning (ui/mainwindowscans.cpp) ---
    // The Scan command: scans the ticked drives in a new scan dialog.
    void Collectfiledata1Click();
    // Scans names of the prefix (Windows paths, in the order the scan takes them) in a new
    // scan dialog, shown even in a quiet run.
    void scanDropped(const std::vector<std::string>& files);
    // Ends a scan of named files and folders: the dialog says it is done, problems are
    // reported (asked about when `askAlways` or the run is not quiet), the status line gets
    // the statistics.
    void endNamedScan(bool fillGauge, bool askAlways);

    // --- the drive check list and the drive-class boxes ---
    // Toggles the tick of a row; a row that is not there is passed over.
    void drivescanlistClick(int row);
    // A class box is now `ticked` or not: the rows of every drive of its type follow it.
    void scannormalClick(bool ticked);
    void scanremoveClick(bool ticked);
    void scannetClick(bool ticked);
    // Ticks the row of each drive named by its letter (either case); never unticks, so a
    // letter named twice leaves its row ticked.
    void tickDrives(const std::string& letters);
    // The letters of the drives whose rows are ticked, in the order of the drive list as it
    // is now: a row names its drive by its letter, so a drive added since start-up shifts no
    // tick.
    std::string tickedDrives() const;

    // --- the menus and the tool bar ---
    // Open the session log; start velmora-update (in its window when there are windows); a
    // file that is not there gets a message.
    void Viewlog1Click();
    // The same with the windows' own viewer: `show` opens the log's host file and says
    // whether it could.
    void Viewlog1Click(const std::function<bool(const std::filesystem::path&)>& show);
    void updatebrnClick();
    // The Options command: `runDialog` shows the options dialog and says whether it closed
    // with OK; the options are then stored, and a store that fails is logged and said.
    void Options1Click(const std::function<bool()>& runDialog);
    // Cancel in the options dialog: the options go back to what the registry holds, undoing
    // what the dialog and the command line's switches changed.
    void cancelOptions();

    // --- the status line ---
    void setstatus(bool isBusy, const std::string& text);

    // Clean All from the scan dialog, also run by itself after a scan (-c, autoclean): while
    // it runs, Scan, Options, Update and drops are refused.
    void cleanallbtnClick();

    // --- drops and closing ---
    bool takesDrops() const { return !commandrunning; }
    // Names dropped from a file manager, host paths in the order the drop lists them: those
    // no drive of the prefix reaches are logged and named in a message, the rest scanned.
    void mdDropFilesFilesDroped(const std::vector<std::filesystem::path>& hostPaths);
    // The window closes while a scan runs: the scan stops at its next file.
    void stopRunningWork();

  private:
    // A scan has ended: what it found can be cleaned and detailed, and the problems it met
    // are saved and offered with `question` when `ask`.
    void offerFindingsAndProblems(Tscandlg& dlg, const char* question, bool ask);
    void runscan(const std::string& scanletters);
    // The dialog's statistics as the scan ended: its files, its whole time (also under the
    // timer's first second) and the names found.
    void showFinalStatistics(Tscandlg& dlg);
    void followDriveClass(uint8_t type, bool& box, bool ticked);
    void WriteLog(const std::string& text) { log_.WriteLog(text); }

    const platform::Prefix& prefix_;
    const std::string& localpath;
    const bool dryRun_;
    platform::Registry& registry_;
    optionsrec& options;
    MainWindowModel& mainwindow;
    TDriveList& drives_;
    ScanEngine& scan_;
    Cleaner& cleaner_;
    ScanDlgCommands& scanCommands_;
    SessionLog& log_;
    UiPort& ui_;
};

}  // namespace velmora
