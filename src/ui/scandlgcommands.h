// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scan dialog of the current scan and its commands (Stop, the found list, Clean, Clean
// All, Details, the trojan list browser): the dialog's model follows what the scan engine
// and the cleaner report, and the window calls the commands.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clean/cleaner.h"
#include "clean/cleanobserver.h"
#include "environment/prefix.h"
#include "log/sessionlog.h"
#include "scan/scanengine.h"
#include "scan/scanobserver.h"
#include "settings/options.h"
#include "ui/mainwindowmodel.h"
#include "ui/scandlgmodel.h"
#include "ui/uiport.h"

namespace velmora {

class ScanDlgCommands : public ScanObserver, public CleanObserver {
  public:
    // What the commands act on; `close` asks for the orderly end of the session.
    struct Context {
        const platform::Prefix& prefix;
        const std::string& localpath;
        // The run scans what its command line names: Close then ends the program.
        bool commandLineRun;
        const optionsrec& options;
        MainWindowModel& mainwindow;
        ScanEngine& scan;
        Cleaner& cleaner;
        SessionLog& log;
        UiPort& ui;
        std::function<void()> close;
    };
    explicit ScanDlgCommands(Context context);
    ScanDlgCommands(const ScanDlgCommands&) = delete;
    ScanDlgCommands& operator=(const ScanDlgCommands&) = delete;

    // The scan dialog of the current (or last) scan; a new one for every scan.
    std::unique_ptr<Tscandlg> scandlg;
    void newScanDialog(bool show);

    // --- the commands ---
    void CancelBtnClick();
    void trojansfoundlistClick();
    void cleanbtnClick();
    void cleanallbtnClick();
    std::string detailsText() const;
    // What Clean Selected (`all` false) or Clean All would change now, per trojan not yet
    // cleaned, changing nothing: the windows show it before they clean.
    struct PlannedClean {
        std::string name;
        std::vector<std::string> changes;
    };
    std::vector<PlannedClean> plannedClean(bool all);
    // The windows show the plan first: the option is on and the run is not quiet.
    bool asksBeforeCleaning() const { return options.askclean && !options.quiet; }
    // The name handed to the trojan list browser's quick search (empty: none selected).
    std::string tinfodbbtnClick() const;

    // Saves the problem report, logs where, and offers to show it when `ask`.
    void reportProblems(const std::string& logText, const std::string& question, bool ask);
    void reportCleaningProblems(bool ask);

    // --- what the scan engine and the cleaner report ---
    bool keepGoing() override;
    bool canClean() const override { return scandlg != nullptr; }
    void progressRange(long max) override;
    void progressStep() override;
    void currentItem(const std::string& text) override;
    void phaseBegun(ScanPhase phase) override;
    void namedItemBegun(const std::string& item, const ScanCounts& counts) override;
    void folderEntered(const std::string& path) override;
    void timerTicked(const ScanCounts& counts) override;
    void archiveShown(bool shown) override;
    void archiveMember(const std::string& archivePath, const std::string& member) override;
    void archiveProgress(int percent) override;
    void trojanFound(int trojanIndex, const std::string& path) override;
    void trojanListed(const std::string& name) override;
    void problem(const std::vector<std::string>& lines) override;
    void information(const std::string& text) override;

  private:
    bool saveProblemReport();
    // The problem report as a quiet run prints it when it could not be saved.
    std::string unsavedReportText() const;
    const platform::Prefix& prefix() const { return prefix_; }
    void WriteLog(const std::string& text) { log_.WriteLog(text); }
    void Close() { close_(); }
    void processMessages() { scan_.processMessages(); }
    int findcleanentry(const std::string& name) const { return cleaner_.findcleanentry(name); }
    void cleantrojan(const std::string& name) { cleaner_.cleantrojan(name); }

    const platform::Prefix& prefix_;
    const std::string& localpath;
    const bool commandLineRun_;
    const optionsrec& options;
    MainWindowModel& mainwindow;
    ScanEngine& scan_;
    Cleaner& cleaner_;
    SessionLog& log_;
    UiPort& ui_;
    std::function<void()> close_;
    tcleanlist& cleanlist;
    std::vector<std::unique_ptr<Tscandlg>> earlierScanDialogs_;
    // How often the windows follow the models while a scan runs.
    static constexpr std::chrono::milliseconds kRefreshInterval{200};
    std::chrono::steady_clock::time_point lastRefresh_{};
    bool refreshedAnimating_ = false;
};

}  // namespace velmora
