// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scan engine: fingerprints files and looks them up in the trojan table, filters what a
// walk meets, scans drives, archives, the running processes and named files and folders.
// It is made with what it needs, reads the lists its user keeps, and reports through its
// observer; cancel() ends a scan at the next file.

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
#include "scan/scancounts.h"
#include "scan/scanobserver.h"
#include "settings/options.h"

namespace velmora {

class ArchiveExtractor;
class TFileIterator;
class TRunningProcs;
class TSystemInfo;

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

    // The lookup index of the trojan table and the exception set, made after loading.
    void buildLookup();
    // Lets the windows act, and delivers the interval timer's tick when one is due.
    void processMessages();

    // Checks one file (a Windows path) as a walk's scan does: the filter with its ignore list,
    // extensions and exceptions, the look into an archive, the fingerprint. Reports what it
    // finds to the observer, and gives the trojans found (table indexes), each once, in the
    // order reported. Not while a walk runs.
    std::vector<int> check(const std::string& path);

    // --- scans ---
    // Memory, then the counting and the scanning pass over the drives of these letters.
    void scanDrives(const std::string& scanletters);
    // A scan of named items: the counting pass begins (nothing counted, every folder may be
    // walked again), each item is counted (a folder by its files); then the scanning pass
    // begins (the timer runs, nothing scanned yet) and each item is scanned. `yield`: let
    // pending messages through before the item (the command line does, a drop does not).
    void startCounting();
    void countNamed(const std::string& item);
    void startScanning();
    void scanNamed(const std::string& item, bool yield);
    // The interval timer stops at the end of a scan.
    void stopTimer() { timerRunning_ = false; }
    // A folder of the scan is entered anew: the host folder cache starts empty, and no host
    // file is found yet.
    void newScan() {
        hostFolderCache_ = {};
        hostOnlyFound_.clear();
    }
    // Looks into the file as an archive, and reports a trojan among its members under the
    // file's path (check() does this for the files it passes).
    bool scanarchive(const std::string& path);
    // A new extraction folder in the temporary folder; empty text when none could be made.
    std::string maketempfolder();

    // --- stopping ---
    // Ends the scan under way at its next file; the walks stop.
    void cancel();
    bool cancelled() const { return cancelled_; }
    // A new command may scan again.
    void resetCancel() { cancelled_ = false; }

    // --- what it found and counted ---
    const ScanCounts& counts() const { return counts_; }
    // Whole seconds since startScanning, read now: a scan shorter than the timer's tick
    // still has its figure.
    long elapsedNow() const;
    // Trojans found in host files that no Windows path can name (a name holds a backslash),
    // "NAME in HOSTPATH" each: they count as found, but only a person can remove them.
    const std::vector<std::string>& hostOnlyFound() const { return hostOnlyFound_; }
    // The Fingerprint of the file fingerprinted last.
    const std::string& lastFingerprint() const { return fingerprinttext_; }

  private:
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
    void scanmemory();
    bool isprocesstrojan(const std::string& path);
    // Each pass walks a folder once however many drives or names reach it: a new scan
    // forgets the folders of the last.
    void forgetFolders() {
        countedFolders_.clear();
        scannedFolders_.clear();
    }
    // The scanning walk of the walker over its root folder: with the fingerprint pool when
    // more than one worker may run, else on this thread alone. Returns when every file met
    // is looked up and reported.
    void runScanWalk();
    // Archive scanning: the lookup of the members unpacked into an extraction folder, and
    // its removal.
    bool scanextracted(const std::string& folder, int& index);
    void removetempfolder(const std::string& folder);
    // The extractor's progress (a stop ends the extraction).
    void archiveProgressed(ArchiveExtractor& extractor, int byFile, int byArchive);
    // Removes an extraction folder, with a few more tries when something holds it.
    void removeExtractionFolder(const std::string& folder);
    // Tells the person when an archive was only partly examined.
    void reportShortfalls(const ArchiveExtractor& extractor, const std::string& path);
    void WriteLog(const std::string& text) { log_.WriteLog(text); }
    const platform::Prefix& prefix() const { return prefix_; }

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

    // What it reads; its user owns and fills them.
    const optionsrec& options_;
    const ttrojans& trojans_;
    const std::vector<std::string>& extensionlist_;
    const std::vector<std::string>& exceptionlist_;
    const std::vector<std::string>& archivepatterns_;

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
    // The counters, the stop flag and the interval timer.
    ScanCounts counts_;
    bool cancelled_ = false;
    uint32_t startTick_ = 0;
    uint32_t lastTick_ = 0;
    bool timerRunning_ = false;
    std::string fingerprinttext_;  // the most recent Fingerprint
    std::vector<std::string> hostOnlyFound_;
    // The generator of extraction folder names; starts at 0 in every run.
    uint32_t tempNameSeed_ = 0;

    std::unique_ptr<TFileIterator> counter_;  // the counting pass's walk
    std::unique_ptr<TFileIterator> walker_;   // the scanning pass's walk
    std::unique_ptr<TRunningProcs> runningProcs_;
};

}  // namespace velmora
