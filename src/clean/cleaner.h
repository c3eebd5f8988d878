// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cleaner: builds the clean list from the trojans a scan finds and carries out its
// instructions, with the start-up files and removal at restart. It is made with what it
// needs, reads the lists its user keeps, and reports through its observer.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clean/cleanjournal.h"
#include "clean/cleanlist.h"
#include "clean/cleanobserver.h"
#include "clean/undorecord.h"
#include "database/trojantable.h"
#include "environment/prefix.h"
#include "log/sessionlog.h"
#include "registry/registry.h"
#include "settings/options.h"

namespace velmora {

class TSystemInfo;

class Cleaner {
  public:
    // What the cleaner reads; its user owns and fills them. Listing a trojan marks it in
    // the table.
    struct Lists {
        const optionsrec& options;
        ttrojans& trojans;
        const std::string& windir;     // the Windows folder, with a trailing backslash
        const std::string& localpath;  // the program folder, with a trailing backslash
    };

    Cleaner(const platform::Prefix& prefix, platform::Registry& registry,
            const TSystemInfo& systemInfo, Lists lists, SessionLog& log, CleanObserver& observer);
    Cleaner(const Cleaner&) = delete;
    Cleaner& operator=(const Cleaner&) = delete;

    const optionsrec& options;
    ttrojans& trojans;
    const std::string& windir;
    const std::string& localpath;
    tcleanlist cleanlist;

    // --- the clean list ---
    void addcleanrecord(int trojanIndex, const std::string& path);
    int findcleanentry(const std::string& name) const;
    bool isremotedrive(char letter);

    // --- cleaning ---
    void cleantrojan(const std::string& name);
    bool removefile(const std::string& path);
    // The start-up files and removal at restart (clean/startupfiles.cpp).
    bool stripinivalue(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& text);
    bool stripstartuplines(const std::string& name);
    void deleteatreboot(const std::string& path);

    // --- the clean run and its journal (clean/cleanrun.cpp) ---
    // Opens a run for the named trojans' entries that are not cleaned yet: their instructions
    // go to a new journal before anything changes. False (with a problem block for each
    // entry) when the journal cannot be written: the run must then change nothing. A clean
    // outside of a run makes a run of its own.
    bool beginRun(const std::vector<std::string>& names);
    // Closes the run: a journal with nothing left is removed, one with steps left is kept
    // for the next session.
    void endRun();
    // The record folders holding an unfinished journal, oldest first (host paths).
    std::vector<std::filesystem::path> unfinishedRuns() const;
    // Carries out what the journal in `folder` has left, as its run would have (its backup
    // choice included); true when nothing is left then.
    bool finishRun(const std::filesystem::path& folder);
    // The Windows path of a record folder, for the log.
    std::string recordName(const std::filesystem::path& folder) const;
    // The folder holding the undo records (host path).
    std::optional<std::filesystem::path> undoFolder() const;

    // --- the dry run (clean/cleanplan.cpp) ---
    // What cleaning the entry would change now, one line each, changing nothing. Read inside
    // a registry batch (one of its own when none is open), as the clean reads.
    std::vector<std::string> plannedChanges(const tcleanlistrec& entry);
    // What cleaning every entry of the clean list would change, as the dry run reports it.
    std::string dryRunText();

    // --- the undo record of the open run (clean/cleanundo.cpp) ---
    // Each keeps what the coming change destroys and what it leaves; false, with a problem
    // block, when the record could not be written: the change must then not be made. True
    // outside of a run.
    bool undoValue(platform::RegRoot root, const std::string& key, const std::string& name,
                   const std::optional<platform::RegValue>& after);
    bool undoKey(platform::RegRoot root, const std::string& key);
    bool undoMove(const std::string& from, const std::string& to);
    bool undoText(const std::filesystem::path& host, const std::string& after);
    void undoRestart(const std::string& path);
    // A registry change made inside the run's batch: its problem block is shown only when
    // the batch's write at the end of the run loses it.
    void deferRegistryProblem(platform::RegRoot root, std::vector<std::string> block);
    // Whether the last removefile was refused for want of a record (and clears it).
    bool changeRefused();
    void WriteLog(const std::string& text) { log_.WriteLog(text); }
    const platform::Prefix& prefix() const { return prefix_; }
    platform::Registry& registry() { return registry_; }
    CleanObserver& observer() { return observer_; }

  private:
    // plannedChanges, with the registry batch (if any) the caller's.
    std::vector<std::string> plannedInBatch(const tcleanlistrec& entry);
    // Carries out one instruction of an entry and marks its step (clean/cleanactions.cpp).
    void carryOut(const tcleanlistrec& entry, size_t item);
    // Marks a step of the open run carried out unless it met a problem that another try
    // could mend.
    void stepCarriedOut(const std::string& entryName, size_t item, bool remote, int problems);
    bool backupInRun() const { return journal_ ? journal_->backup() : options.backup; }
    void recordProblem(const std::string& item);
    UndoRecord::Outcome undoRemoveFile(const std::string& path);

    void reportLeftOut(const std::string& path, const std::string& problem);
    void reportRefused(const ttrojanrec& trojan);
    // The host file to change for an INI file, or nullopt (logged) when it is left alone.
    std::optional<std::filesystem::path> iniFileToChange(const std::filesystem::path& host,
                                                         const std::string& file);
    // A run's registry changes go into one batch: each file parsed once, written once when
    // the run ends.
    void beginCleanRun();
    void endCleanRun();
    void markStepDone(size_t step);
    void giveUpIfTriedOut(size_t step);

    const platform::Prefix& prefix_;
    platform::Registry& registry_;
    const TSystemInfo* SystemInfo;
    SessionLog& log_;
    CleanObserver& observer_;
    // The open run's journal; empty outside of a run and for a run with nothing to do.
    std::optional<CleanJournal> journal_;
    bool inRun_ = false;
    // The open run's undo record, in the journal's folder.
    std::optional<UndoRecord> undo_;
    std::string currentEntry_;
    int recordProblems_ = 0;
    bool changeRefused_ = false;
    std::vector<std::pair<platform::RegRoot, std::vector<std::string>>> deferredProblems_;
    // Journal steps carried out inside the batch: marked done once it is written.
    std::vector<size_t> batchSteps_;
};

}  // namespace velmora
