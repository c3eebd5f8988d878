#pragma once
// The program object: all state of a Velmora session and the operations on it. The windows
// mirror it; quiet runs and the tests drive it through a headless UI port.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/mainwindowmodel.h"
#include "app/uiport.h"
#include "clean/cleanlist.h"
#include "clean/scandlgmodel.h"
#include "database/trojantable.h"
#include "log/sessionlog.h"
#include "platform/files.h"
#include "platform/leftovers.h"
#include "platform/prefix.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "scan/fingerprintindex.h"
#include "settings/options.h"

namespace velmora {

class TBrkApart;
class TDriveList;
class TFileIterator;
class TQDBItem;
class TRunningProcs;
class TSystemInfo;

// What a session is made of; the program entry fills it from the command line.
struct ProgramSetup {
    platform::Prefix prefix;
    std::string localpath;          // the program folder, Windows path with trailing backslash
    std::string databasePassword;   // the setting's value; never logged or shown
    std::vector<std::string> args;  // the command line: Windows paths and "/x"-style switches
};

// Display helpers of the scans.
std::string shortenpath(std::string path, size_t limit);
std::string zeropad(long number, size_t width);

class Program {
  public:
    Program(ProgramSetup setup, platform::Registry& registry, platform::Clock& clock, UiPort& ui);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // --- state ---
    std::vector<std::string> args;
    optionsrec options;
    ttrojans trojans;
    std::vector<std::string> extensionlist;
    std::vector<std::string> exceptionlist;
    std::string localpath;
    std::string sysdir;
    std::string windir;
    std::string databaseinfo = "database info";
    std::string statustext = "status";
    bool busy = false;
    bool splashshown = false;
    MainWindowModel mainwindow;
    tcleanlist cleanlist;
    std::vector<std::string> archivepatterns;  // the archive member specification
    std::string fingerprinttext;               // the most recent Fingerprint

    // The scan dialog of the current (or last) scan; a new one for every scan.
    std::unique_ptr<Tscandlg> scandlg;

    // Scan counters, the stop flag and the interval timer `elapsed`.
    bool cancelled = false;
    long scancount = 0;
    long filecount = 0;
    long elapsedsecs = 0;
    long filerate = 0;
    long ratesum = 0;
    uint32_t starttick = 0;
    bool elapsedEnabled = false;

    // Components.
    std::unique_ptr<TDriveList> DriveList;
    std::unique_ptr<TSystemInfo> SystemInfo;
    std::unique_ptr<TFileIterator> filecounter;
    std::unique_ptr<TFileIterator> FileIterator;
    std::unique_ptr<TRunningProcs> rp;

    // How the session ends: Close asks for the orderly end (log maintenance, last log line),
    // endProgram ends at once.
    bool closeRequested = false;
    bool updateonly = false;
    bool ended = false;
    int exitcode = 0;

    // --- start and end ---
    // The start-up sequence; then either the main window is shown, or the command-line scan
    // ran and the session is ending.
    void initTimer();
    void Close() { closeRequested = true; }
    void endProgram(int code);
    // Closing the main window: log maintenance, then the end of the session.
    void FormCloseQuery();
    void FormClose();

    void WriteLog(const std::string& text);
    void setstatus(bool isBusy, const std::string& text);
    // Lets the windows act, and delivers the interval timer's tick when one is due.
    void processMessages();

    // --- database ---
    // Loads localpath + "velmora.vdb" into the trojan table and exceptionlist. False on any
    // failure, reporting nothing itself.
    bool LoadDatabase();
    std::string ExpandDirMacros(const std::string& text) const;

    // --- scanning ---
    bool makefingerprint(const std::string& path);
    void scanfile(const std::string& path);
    bool isexception(const std::string& path) const;
    bool isignored(const std::string& text) const;
    bool isscanextension(const std::string& extension) const;
    bool ismzfile(const std::string& path);
    bool isfolder(const std::string& path);
    void FileIteratorAddFileQuery(const std::string& fileName, bool& canAdd);
    void FileIteratorAddFile(const std::string& fileName);
    void FileIteratorNewDirectory(const std::string& path);
    void filecounterAddFile();
    void elapsedTimer();

    void Collectfiledata1Click();
    void runscan(const std::string& scanletters);
    bool scancommandline();
    void mdDropFilesFilesDroped(const std::vector<std::string>& files);
    void scanmemory();
    bool isprocesstrojan(const std::string& path);
    bool scanarchive(const std::string& path);
    // Archive scanning: a new extraction folder in the temporary folder (empty text when
    // none could be made), the lookup of the members unpacked into it, and its removal.
    std::string maketempfolder();
    bool scanextracted(const std::string& folder, int& index);
    void removetempfolder(const std::string& folder);
    // The generator of extraction folder names; starts at 0 in every run.
    uint32_t tempnameseed = 0;

    // --- clean list and cleaning ---
    void addcleanrecord(int trojanIndex, const std::string& path);
    int findcleanentry(const std::string& name) const;
    bool isremotedrive(char letter);
    void cleantrojan(const std::string& name);
    bool removefile(const std::string& path);
    // The start-up files and removal at restart (clean/startupfiles.cpp).
    bool stripinivalue(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& text);
    bool stripstartuplines(const std::string& name);
    void deleteatreboot(const std::string& path);

    // --- the scan dialog's commands ---
    void CancelBtnClick();
    void trojansfoundlistClick();
    void cleanbtnClick();
    void cleanallbtnClick();
    std::string detailsText() const;
    // The name handed to the trojan list browser's quick search (empty: none selected).
    std::string tinfodbbtnClick() const;

    const platform::Prefix& prefix() const { return setup_.prefix; }
    const std::string& databasePassword() const { return setup_.databasePassword; }
    platform::Registry& registry() { return registry_; }
    platform::Clock& clock() { return clock_; }
    UiPort& ui() { return ui_; }

  private:
    void examineDrives();
    // The lookup index of the trojan table and the exception set, made after loading.
    void buildLookup();
    std::optional<std::filesystem::path> cachedHostOf(const std::string& path);
    platform::UniqueFd openScanned(const std::string& path);
    bool isBinaryExecutable(const std::string& path);
    void examineProcess(int processId, const std::string& path);

    void newScanDialog(bool show);
    void startElapsed();
    void countNamed(const std::string& item);
    // `yield`: let pending messages through before the item (the command line does, a drop
    // does not).
    void scanNamed(const std::string& item, bool yield);
    void endNamedScan(bool fillGauge, bool askAlways);
    std::string namedStatistics() const;
    bool saveProblemReport();
    void reportProblems(const std::string& logText, const std::string& question, bool ask);
    void reportCleaningProblems(bool ask);
    void reportLeftOut(const std::string& path, const std::string& problem);
    void reportRefused(const ttrojanrec& trojan);
    void clearLeftovers();
    std::optional<std::filesystem::path> iniFileToChange(const std::filesystem::path& host,
                                                         const std::string& file);
    bool reportUnreachableDrive(char letter);
    std::string unsavedReportText() const;

  public:
    // A clean run changes each registry file in one batch: parsed once, written once at
    // the end. The problem blocks of changes that the final write loses wait until then.
    void beginCleanRun();
    void endCleanRun();
    void deferRegistryProblem(platform::RegRoot root, std::vector<std::string> block);

  private:
    std::vector<std::pair<platform::RegRoot, std::vector<std::string>>> deferredProblems_;
    std::unique_ptr<platform::RunningLock> runningLock_;

    ProgramSetup setup_;
    platform::Registry& registry_;
    platform::Clock& clock_;
    UiPort& ui_;
    SessionLog log_;
    FingerprintIndex lookup_;
    std::unordered_set<std::string> exceptions_;
    std::vector<std::unique_ptr<Tscandlg>> earlierScanDialogs_;
    std::pair<std::string, std::filesystem::path> hostFolderCache_;
    uint32_t lastTick_ = 0;
};

}  // namespace velmora
