// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the guard checks files with: the options and the trojan database of its prefix,
// loaded as a session loads them, and the scan engine with its filter, ignore list,
// exceptions and archives. It reports each find to the session log and the desktop, keeps
// the finds since its start for the main window, and with autoclean moves the file into an
// undo record.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/systeminfo.h"
#include "database/trojantable.h"
#include "environment/prefix.h"
#include "guard/undomove.h"
#include "log/sessionlog.h"
#include "platform/system.h"
#include "registry/registry.h"
#include "scan/fingerprintindex.h"
#include "scan/scanengine.h"
#include "scan/scanobserver.h"
#include "settings/options.h"

namespace velmora {

struct GuardFind {
    std::string trojan;
    std::string path;  // the Windows path
    // The host path that was checked, when the file may be moved from there.
    std::filesystem::path host;
    // The link (Windows path) the file was reached through: the file is reported, and
    // neither it nor the link is moved.
    std::string link;
};

class GuardEngine {
  public:
    // `notify` shows a find on the desktop (summary, body); it fails, with why, when it could
    // not.
    using Notify = std::function<platform::Status(const std::string&, const std::string&)>;

    GuardEngine(const platform::Prefix& prefix, std::string databasePassword, Notify notify);
    ~GuardEngine();

    // Loads the options and the database. False, logged, when the database cannot be read.
    bool load();
    // Loads the database again after it was replaced; the one loaded before stays in use
    // when the new one cannot be read.
    bool reloadDatabase();

    // Checks the file at the host path as a scan would (filter, archives, fingerprint) and
    // reports what it finds. Files outside every drive are left alone. A symbolic link is no
    // file of its own: the file it names is checked, and a find reported through the link.
    std::vector<GuardFind> check(const std::filesystem::path& host);
    // A new batch of changes: the folders' paths are looked up afresh (a drive or a folder
    // may have moved since the last).
    void newBatch();

    // The lookup for system mode, which has only a descriptor: the trojans whose fingerprint
    // the open file has. Made only when asked for (it costs the memory of a second index).
    // Safe beside check() only when the caller serialises them.
    void useDescriptorLookup();
    std::vector<std::string> trojansOfDescriptor(int fd) const;
    // Reports a find: the log, the finds file, the desktop, and with autoclean and
    // `mayClean` the undo record.
    void report(const GuardFind& find, bool mayClean = true);

    void WriteLog(const std::string& text) { log_.WriteLog(text); }
    const optionsrec& options() const { return options_; }
    const platform::Prefix& prefix() const { return prefix_; }
    // The host path of the database file, of the program folder, and of the finds file.
    std::filesystem::path databaseFile() const;
    std::filesystem::path programFolder() const;
    std::filesystem::path findsFile() const;
    // The folders watched by default: each drive but Z:, and the user's download folder.
    std::vector<std::filesystem::path> defaultFolders() const;
    // The folders the `guardfolders` option names, or the default ones.
    std::vector<std::filesystem::path> watchedFolders() const;
    // The folders watched, whose real paths are taken now: autoclean moves a file only from
    // below one of them, along that path (see UndoMove).
    void anchorWatchedFolders(const std::vector<std::filesystem::path>& folders);
    // The folder autoclean builds its undo records in: the guard's own, never watched.
    std::filesystem::path stagingFolder() const;
    // Finishes the moves into undo records that a guard stopped on the way left; the host
    // paths of the files to check again.
    std::vector<std::filesystem::path> finishUnfinishedMoves();

  private:
    bool loadDatabaseInto(ttrojans& table, std::vector<std::string>& exceptions);
    // Moves the found file into a new undo record; false, logged, when it could not.
    bool moveIntoUndoRecord(const GuardFind& find);
    // The finds in the file at the Windows path, each trojan once; not reported yet.
    std::vector<GuardFind> trojansAt(const std::string& winPath);
    std::vector<GuardFind> checkLink(const std::filesystem::path& link);
    // Whether the file (host and Windows path) holds the trojan named (any, when empty).
    bool holdsTrojan(const std::filesystem::path& host, const std::string& winPath,
                     const std::string& trojan);

    const platform::Prefix& prefix_;
    std::string databasePassword_;
    Notify notify_;
    platform::Registry registry_;
    platform::SystemClock clock_;
    TSystemInfo systemInfo_;
    optionsrec options_;
    ttrojans trojans_;
    std::vector<std::string> extensionlist_;
    std::vector<std::string> exceptionlist_;
    std::vector<std::string> archivepatterns_;
    std::string sysdir_, windir_;
    SessionLog log_;
    // The scan's progress and problems are a scan dialog's: the guard takes its finds from
    // check() alone.
    ScanObserver quietObserver_;
    std::unique_ptr<ScanEngine> engine_;
    FingerprintIndex lookup_;
    bool descriptorLookup_ = false;
    // The Windows path of the folder checked last: files of a burst share their folder.
    std::filesystem::path cachedHostFolder_;
    std::optional<std::string> cachedWindowsFolder_;
    std::string notifyFailure_;
    UndoMove undoMove_;  // the reason last logged; empty once one went through
};

}  // namespace velmora
