// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pending-clean journal of one clean run: the clean list with its concrete instructions,
// written before the run changes anything, and a mark for each instruction carried out. A
// run that is stopped (a kill, a full disk) leaves it behind, and a later session finishes
// what it lists. It lives in the run's record folder (Undo\<date-time>\ in the program
// folder) as two files: "journal.txt", replaced atomically, and "done.txt", to which each
// mark is appended as a whole line and flushed. Each try of a later session to finish a step
// is marked there too, so that a step that fails every time is given up in the end instead of
// keeping the journal open for ever.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "clean/cleanlist.h"

namespace velmora {

class CleanJournal {
  public:
    // One instruction and where it stands.
    struct Step {
        size_t entry = 0;  // index into entries()
        tcleanrec item;
        bool done = false;
        unsigned tries = 0;  // tries of later sessions to finish it
    };

    // A step that still fails after this many tries to finish it is given up as a problem.
    static constexpr unsigned kFinishTries = 3;

    // Writes the journal of a run into `folder` (made when missing). nullopt when it cannot
    // be written; nothing is left behind then.
    static std::optional<CleanJournal> create(const std::filesystem::path& folder,
                                              const std::vector<tcleanlistrec>& entries,
                                              bool backup);
    // Reads the journal in `folder`; nullopt when there is none or it cannot be read.
    static std::optional<CleanJournal> open(const std::filesystem::path& folder);
    // The record folders below `undoFolder` that hold an unfinished journal, oldest first.
    static std::vector<std::filesystem::path> findUnfinished(
        const std::filesystem::path& undoFolder);

    const std::filesystem::path& folder() const { return folder_; }
    const std::vector<tcleanlistrec>& entries() const { return entries_; }
    const std::vector<Step>& steps() const { return steps_; }
    bool backup() const { return backup_; }
    size_t left() const;
    bool finished() const { return left() == 0; }

    // Marks a step carried out; false when the mark could not be written.
    bool markDone(size_t step);
    // Marks one more try to finish a step; false when the mark could not be written.
    bool markTried(size_t step);
    // Removes the journal of a finished run: it has nothing left to do.
    bool remove();

    // The names of the trojans a run in `folder` cleaned (kept when its journal is gone).
    static std::vector<std::string> trojansOf(const std::filesystem::path& folder);

    // What a step does, in one line for people ("Remove file C:\x.exe").
    static std::string describe(const tcleanrec& item, bool remote);

  private:
    bool appendMark(const std::string& line);

    std::filesystem::path folder_;
    std::vector<tcleanlistrec> entries_;
    std::vector<Step> steps_;
    bool backup_ = false;
};

}  // namespace velmora
