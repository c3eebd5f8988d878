// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program object: the state of a Velmora session. It owns the parts (options, trojan
// table, log, scan engine, cleaner, the main window's and the scan dialog's commands) and
// hands them out.
// The windows mirror its models; quiet runs and the tests drive it through a headless UI
// port.

#include <memory>
#include <string>
#include <vector>

#include "app/runrequest.h"
#include "clean/cleaner.h"
#include "clean/restore.h"
#include "database/trojantable.h"
#include "environment/leftovers.h"
#include "environment/prefix.h"
#include "log/sessionlog.h"
#include "platform/system.h"
#include "registry/registry.h"
#include "scan/scanengine.h"
#include "settings/options.h"
#include "ui/mainwindowcommands.h"
#include "ui/mainwindowmodel.h"
#include "ui/scandlgcommands.h"
#include "ui/scandlgmodel.h"
#include "ui/uiport.h"

namespace velmora {

class TDriveList;
class TSystemInfo;

// What a session is made of; the program entry fills it from the command line.
struct ProgramSetup {
    platform::Prefix prefix;
    std::string localpath;         // the program folder, Windows path with trailing backslash
    std::string databasePassword;  // the setting's value; never logged or shown
    RunRequest request;            // what the command line asks for
};

class Program {
  public:
    Program(ProgramSetup setup, platform::Registry& registry, platform::Clock& clock, UiPort& ui);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // --- the parts ---
    ScanEngine& engine() { return scan_; }
    Cleaner& cleaner() { return cleaner_; }
    ScanDlgCommands& scanCommands() { return scanCommands_; }
    MainWindowCommands& mainCommands() { return mainCommands_; }
    const ScanEngine& engine() const { return scan_; }
    const Cleaner& cleaner() const { return cleaner_; }
    const ScanDlgCommands& scanCommands() const { return scanCommands_; }
    const MainWindowCommands& mainCommands() const { return mainCommands_; }
    // The model the main window mirrors; its commands change it as the window's controls do.
    MainWindowModel& mainWindow() { return mainwindow_; }
    // The prefix's drives; every query reads them afresh.
    TDriveList& driveList() { return *driveList_; }

    // --- options ---
    const optionsrec& options() const { return options_; }
    // Reads the stored options, every one but quiet, as the start-up does.
    void loadOptions();
    // The options for the rest of the session, as the Options dialog's OK leaves them;
    // storing them is the Options command's part (MainWindowCommands::Options1Click).
    void changeOptions(const optionsrec& options) { options_ = options; }
    // What the command line chooses for this run only: each choice made turns its option on
    // until the stored options are read again; none is stored.
    struct RunChoices {
        bool quiet = false;
        bool backup = false;
        bool autoclean = false;
    };
    void chooseForThisRun(const RunChoices& choices);

    // --- start and end ---
    // The start-up sequence; then either the main window is shown, or the command-line scan
    // ran and the session is ending.
    void initTimer();
    // How the session ends: Close asks for the orderly end (log maintenance, last log line),
    // endProgram ends at once with the exit status.
    void Close() {
        closeRequested_ = true;
        ui_.closeMainWindow();
    }
    void endProgram(int code);
    bool closeRequested() const { return closeRequested_; }
    bool hasEnded() const { return ended_; }
    // The status the session ended with, or one set for its end (the updater's, for -u).
    int exitCode() const { return exitcode_; }
    // Closing the main window: log maintenance, then the end of the session.
    void FormCloseQuery();
    void FormClose();

    void WriteLog(const std::string& text);

    // --- database ---
    const ttrojans& trojans() const { return trojans_; }
    // The loaded database's line for the windows: its version, date and definitions.
    const std::string& databaseInfo() const { return databaseinfo_; }
    // Loads localpath() + "velmora.vdb" into the trojan table and the exception list. False
    // on any failure, reporting nothing itself.
    bool LoadDatabase();
    // Takes a table made otherwise than from the database file (the dialogs' tests) as the
    // loaded one: the windows get its line, the scan its lookup.
    void takeTrojanTable(ttrojans table);
    // Loads the database again when its file was replaced or changed since it was loaded (an
    // update, a package upgrade); logged. Only between commands, and not while a scan
    // dialog still offers to clean or detail what it found.
    void reloadDatabaseIfChanged();
    std::string ExpandDirMacros(const std::string& text) const;

    // --- the command line's scan (app/programscans.cpp) ---
    bool scancommandline();

    // --- a clean that was stopped (app/unfinishedclean.cpp) ---
    // What an unfinished clean run has left: its record and the instructions not done.
    struct UnfinishedClean {
        std::string record;             // the record folder, Windows path
        size_t total = 0;               // instructions of the run
        std::vector<std::string> left;  // the ones not done, one line each
    };
    std::vector<UnfinishedClean> unfinishedClean() const;
    // Finishes every unfinished clean run; problems go to the problem report as a clean's
    // do. True when none is left.
    bool finishUnfinishedClean();

    // --- undo (app/programundo.cpp); the windows' Restore... and Details use these ---
    // The undo records, oldest first.
    std::vector<UndoRecordInfo> undoRecords() const;
    // Puts back the named record (its folder name), or the latest finished one when empty;
    // nullopt (logged) when there is none or its run is unfinished (with none finished, the
    // latest unfinished one is named).
    // `steps`, when given, receives each logged step (what came back, what was kept).
    std::optional<RestoreResult> restoreUndo(const std::string& record,
                                             std::vector<std::string>* steps = nullptr);
    // A session of its own for --restore: begins, restores, ends; the exit code.
    int restoreSession(const std::string& record);
    // Removes the undo records older than the setting (options.undodays), logged.
    void expireUndoRecords();

    const platform::Prefix& prefix() const { return setup_.prefix; }
    // The program folder, Windows path with trailing backslash.
    const std::string& localpath() const { return setup_.localpath; }
    // What the scan looks at beyond the trojans: the extensions always fingerprinted and the
    // archive members unpacked.
    const std::vector<std::string>& extensionList() const { return extensionlist_; }
    const std::vector<std::string>& archivePatterns() const { return archivepatterns_; }
    // What the command line asks for.
    const RunRequest& request() const { return setup_.request; }
    const std::string& databasePassword() const { return setup_.databasePassword; }
    platform::Registry& registry() { return registry_; }
    platform::Clock& clock() { return clock_; }
    UiPort& ui() { return ui_; }

    // The session's first line after its opening one: the prefix, or the Windows installation,
    // by host path.
    void logWhere();

  private:
    void examineDrives();
    // Names the unfinished clean runs in the log; a quiet run finishes them (with -c) or
    // prints what they left.
    void nameUnfinishedClean();
    void handleUnfinishedClean();
    // The windows ask about each interrupted clean: Yes finishes it, No leaves it.
    void askUnfinishedClean();
    bool finishRuns(const std::vector<std::filesystem::path>& runs);
    // Removes what killed runs left, unless another Velmora runs on the prefix; the lock
    // it takes says this one runs, until the session ends.
    void clearLeftovers();

    // First, so that the parts below can be made with them.
    ProgramSetup setup_;
    platform::Registry& registry_;
    platform::Clock& clock_;
    UiPort& ui_;

    bool splashshown_ = false;
    MainWindowModel mainwindow_;
    bool closeRequested_ = false;
    // -u: the run only ran the updater, so no scan's all-clear follows.
    bool updateonly_ = false;
    bool ended_ = false;
    int exitcode_ = 0;

    ttrojans trojans_;
    std::vector<std::string> extensionlist_;
    std::vector<std::string> exceptionlist_;
    std::string sysdir_;
    std::string windir_;
    std::string databaseinfo_ = "database info";
    std::vector<std::string> archivepatterns_;  // the member patterns
    optionsrec options_;
    SessionLog log_;
    // The database file as it was when loaded: modification time, size and inode.
    std::string loadedDatabaseFile_;

    std::unique_ptr<TDriveList> driveList_;
    std::unique_ptr<TSystemInfo> systemInfo_;
    Cleaner cleaner_;
    ScanEngine scan_;
    ScanDlgCommands scanCommands_;
    MainWindowCommands mainCommands_;
    std::unique_ptr<platform::RunningLock> runningLock_;
};

}  // namespace velmora
