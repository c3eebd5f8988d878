// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scan engine: fingerprints files and looks them up in the trojan table, filters what a
// walk meets, scans drives, archives, the running processes and named files and folders.
// It is made with what it needs, reads the lists its user keeps, and reports through its
// observer; the stop flag `cancelled` ends a scan at the next file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "components/seenfolders.h"
#include "database/trojantable.h"
#include "environment/prefix.h"
#include "environment/windowsfiles.h"
#include "log/sessionlog.h"
#include "platform/files.h"
#include "platform/system.h"
#include "scan/fingerprintindex.h"
#include "scan/fingerprintpool.h"
#include "scan/scanobserver.h"
#include "settings/options.h"

namespace velmora {

class ArchiveExtractor;
class TFileIterator;
class TRunningProcs;
class TSystemInfo;

// Display helpers of the scans.
std::string shortenpath(std::string path, size_t limit);
std::string zeropad(long number, size_t width);
// A command-line argument that is a switch ("/x") rather than a name to scan.
bool isSwitchArgument(const std::string& arg);

class ScanEngine {
  public:
    // What the engine reads; its user owns and fills them.
    struct Lists {
        const optionsrec& options;
        const ttrojans& trojans;
        const std::vector<std::string>& extensionlist;    // extensions always fingerprinted
        const std::vector<std::string>& exceptionlist;    // file names never reported
        const std::vector<std::string>& archivepatterns;  // the member patterns unpacked
    };

    ScanEngine(const platform::Prefix& prefix, const TSystemInfo& systemInfo,
               platform::Clock& clock, Lists lists, SessionLog& log, ScanObserver& observer);
    ~ScanEngine();
    ScanEngine(const ScanEngine&) = delete;
    ScanEngine& operator=(const ScanEngine&) = delete;

    // --- what it reads ---
    const optionsrec& options;
    const ttrojans& trojans;
    const std::vector<std::string>& extensionlist;
    const std::vector<std::string>& exceptionlist;
    const std::vector<std::string>& archivepatterns;

    // --- its state ---
    std::string fingerprinttext;  // the most recent Fingerprint
    // Scan counters, the stop flag and the interval timer `elapsed`.
    bool cancelled = false;
    long scancount = 0;
    long filecount = 0;
    long elapsedsecs = 0;
    long filerate = 0;
    long ratesum = 0;
    uint32_t starttick = 0;
    bool elapsedEnabled = false;
    // The generator of extraction folder names; starts at 0 in every run.
    uint32_t tempnameseed = 0;

    std::unique_ptr<TFileIterator> filecounter;
    std::unique_ptr<TFileIterator> FileIterator;
    std::unique_ptr<TRunningProcs> rp;

    // The lookup index of the trojan table and the exception set, made after loading.
    void buildLookup();
    // Lets the windows act, and delivers the interval timer's tick when one is due.
    void processMessages();
    // Stops the walks under way.
    void stop();

    // Checks one file (a Windows path) as a walk's scan does: the filter with its ignore list,
    // extensions and exceptions, the look into an archive, the fingerprint. Reports what it
    // finds to the observer, and gives the trojans found (table indexes), each once, in the
    // order reported. Not while a walk runs.
    std::vector<int> check(const std::string& path);

    // --- fingerprint, lookup and filter ---
    bool makefingerprint(const std::string& path);
    bool isexception(std::string_view path) const;
    bool isignored(std::string_view text) const;
    bool isscanextension(std::string_view extension) const;
    bool ismzfile(const std::string& path);
    bool isfolder(const std::string& path);
    void FileIteratorAddFile(const std::string& fileName);
    void FileIteratorNewDirectory(const std::string& path);
    void filecounterAddFile();
    void elapsedTimer();
    void startElapsed();
    // Whole seconds since startElapsed, read now: a scan shorter than the timer's tick
    // still has its figure.
    long elapsedNow() const;

    // --- scans ---
    // Memory, then the counting and the scanning pass over the drives of these letters.
    void scanDrives(const std::string& scanletters);
    void scanmemory();
    bool isprocesstrojan(const std::string& path);
    // A named item: counted (a folder by its files), then scanned. `yield`: let pending
    // messages through before the item (the command line does, a drop does not).
    void countNamed(const std::string& item);
    void scanNamed(const std::string& item, bool yield);
    std::string namedStatistics() const;
    bool scanarchive(const std::string& path);
    // Archive scanning: a new extraction folder in the temporary folder (empty text when
    // none could be made), the lookup of the members unpacked into it, and its removal.
    std::string maketempfolder();
    bool scanextracted(const std::string& folder, int& index);
    void removetempfolder(const std::string& folder);

    // The scanning walk of FileIterator over its root folder: with the fingerprint pool when
    // more than one worker may run, else on this thread alone. Returns when every file met
    // is looked up and reported.
    void runScanWalk();

    // A new scan over drives or names begins: every folder may be walked once again, in the
    // counting pass and in the scanning pass. The drive scan does this itself.
    void forgetFolders() {
        countedFolders_.clear();
        scannedFolders_.clear();
    }
    // A folder of the scan is entered anew: the host folder cache starts empty.
    void newScan() {
        hostFolderCache_ = {};
        hostOnlyFound.clear();
    }
    // Trojans found in host files that no Windows path can name (a name holds a backslash),
    // "NAME in HOSTPATH" each: they count as found, but only a person can remove them.
    std::vector<std::string> hostOnlyFound;
    void WriteLog(const std::string& text) { log_.WriteLog(text); }
    const platform::Prefix& prefix() const { return prefix_; }
    ScanObserver& observer() { return observer_; }

  private:
    // The filter every file of a walk and every checked file goes through: counts it, looks
    // into it when it is an archive, and says whether it is fingerprinted. In a pooled walk
    // the look at its head is left to the fingerprinting (`pendingCheck_`).
    bool admit(const std::string& path);
    void scanfile(const std::string& path);
    // A file or folder of `folder` whose host name no Windows path can hold: fingerprinted
    // (a folder's files all) by host path, and what it holds logged by host path.
    void scanHostOnly(const std::string& folder, const std::string& hostName);
    void fingerprintHostFile(const std::filesystem::path& file);
    // Fingerprints the file here and now and reports what it matches.
    void fingerprintAndLookUp(const std::string& path);
    // The same after the head check the filter left to the fingerprinting.
    void scanChecked(const std::string& path, HeadCheck check);
    // Within a pooled walk: hands the file to the pool, or tells (in order) what it must.
    void submitPooled(const std::string& path);
    void deliverPooled(FingerprintJob& job);
    void tellInOrder(std::function<void()> event);
    // Reports everything the pool holds before something reports on its own.
    void settlePending() {
        if (walkPool_) walkPool_->drain();
    }
    void endPooledWalk(bool quietly);
    // Tells the observer of a find, and check() when one runs.
    void reportFound(int trojanIndex, const std::string& path);
    // Unpacks the archive, looks its members up and reports the archive once.
    void unpackAndLookUp(ArchiveExtractor& extractor, const std::string& path);
    // True, with a problem block, when the drive of this letter cannot be reached.
    bool reportUnreachableDrive(char letter);
    // The host folder of the path's folder, looked up once per folder; `nameStart` is where
    // the file's name begins in `path`.
    const std::string* cachedHostFolder(const std::string& path, size_t& nameStart);
    std::optional<std::filesystem::path> cachedHostOf(const std::string& path);
    // The same into a buffer kept between files.
    bool cachedHostInto(const std::string& path, std::string& host);
    platform::UniqueFd openScanned(const std::string& path);
    bool isBinaryExecutable(const std::string& path);
    // `path` names the process in the log; `runningFile` is the file fingerprinted.
    void examineProcess(int processId, const std::string& path, const std::string& runningFile);

    const platform::Prefix& prefix_;
    const TSystemInfo& systemInfo_;
    const TSystemInfo* SystemInfo = &systemInfo_;
    platform::Clock& clock_;
    SessionLog& log_;
    ScanObserver& observer_;
    FingerprintIndex lookup_;
    std::unordered_set<std::string> exceptions_;
    mutable std::string exceptionKey_;  // buffers the filter reuses for every file
    std::string lowerName_;
    std::pair<std::string, std::filesystem::path> hostFolderCache_;
    // Each pass walks a folder once however many drives or names reach it.
    SeenFolders countedFolders_;
    SeenFolders scannedFolders_;
    std::unique_ptr<FingerprintPool> pool_;
    FingerprintPool* walkPool_ = nullptr;  // set while a pooled walk runs
    // The folder the walk lists, shared by the jobs of its files.
    std::shared_ptr<const platform::UniqueFd> listedFolder_;
    uint64_t listedFolderSerial_ = 0;
    HeadCheck pendingCheck_ = HeadCheck::Always;  // the filter's word on the file it passed
    std::vector<int>* checkFound_ = nullptr;      // what check() collects while it runs
    uint32_t lastTick_ = 0;
};

}  // namespace velmora
