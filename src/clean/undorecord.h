// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The undo record of one clean run, kept in the run's record folder beside its journal: before
// each change the cleaner writes here what the change destroys. "undo.txt" lists the entries,
// one whole line each, appended and flushed after the entry's own files are in place; a
// line cut short by a kill names no entry. Registry data is kept in Wine's registry text
// format. Restore (clean/restore.h) reads it back.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "environment/prefix.h"
#include "registry/registry.h"

namespace velmora {

class UndoRecord {
  public:
    // One entry of undo.txt.
    struct Entry {
        enum class Kind { File, Move, Value, Key, Text, Restart };
        Kind kind = Kind::File;
        int id = 0;
        platform::RegRoot root = platform::RegRoot::None;
        std::string path;     // File, Text, Restart: the Windows path; Move: from; Value, Key: key
        std::string other;    // Move: to; Value: the value's name
        bool existed = true;  // Value, Text: there before the change
    };

    UndoRecord(const platform::Prefix& prefix, platform::Registry& registry,
               std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }

    // Each of these writes its entry; false when it could not be written, and the change
    // must then not be made.
    // Removes the file by moving it into the record (copied, with its mode and times, when
    // the record is on another file system).
    enum class Outcome { Done, RecordFailed, ChangeFailed };
    Outcome keepFile(const std::string& winPath);
    // A rename or move the cleaner is about to make.
    bool noteMove(const std::string& from, const std::string& to);
    // The record of a change is whole before the change is made: what it destroys and what
    // it leaves, so that a restore after a kill at any point tells the change from the user's.
    // A value about to become `after` (nullopt: deleted).
    bool keepValue(platform::RegRoot root, const std::string& key, const std::string& name,
                   const std::optional<platform::RegValue>& after);
    // A key about to be deleted, with every subkey and value.
    bool keepKey(platform::RegRoot root, const std::string& key);
    // A text file (INI, start-up file) about to get the content `after`: its content before
    // the run's first edit is kept once, and `after` before each edit.
    bool keepText(const std::filesystem::path& host, const std::string& after);
    // A removal at restart the cleaner scheduled.
    bool noteRestart(const std::string& winPath);

    // The entries of the record in `folder`, in the order they were written.
    static std::vector<Entry> read(const std::filesystem::path& folder);
    // Registry data kept in file `name` of the record: the key (relative to its root handle)
    // and its values and subkeys; nullopt when missing or unreadable.
    static std::optional<platform::RegistryFile> readExport(const std::filesystem::path& file);

  private:
    bool append(const std::string& line);
    std::string exportFile(int id, const char* what) const;

    const platform::Prefix& prefix_;
    platform::Registry& registry_;
    std::filesystem::path folder_;
    // An entry written by an earlier try of the same run (a resumed journal); nullopt when
    // there is none. A step tried again keeps what its first try kept.
    std::optional<Entry> earlier(Entry::Kind kind, platform::RegRoot root, const std::string& path,
                                 const std::string& other) const;

    int next_ = 1;
    std::vector<Entry> earlier_;
    std::vector<std::pair<std::filesystem::path, int>> texts_;  // kept text files and their ids
};

// A file of an undo record: read without following a link, and only when it is a regular
// file that the running user or root owns and no one else may write. A restore run as root
// must never read what another user planted in a record. `st` receives its status.
std::optional<std::string> readRecordFile(const std::filesystem::path& file,
                                          struct stat* st = nullptr);
// Whether a record folder may be trusted by the same rules (a folder, not a link).
bool trustedRecordFolder(const std::filesystem::path& folder);

// A new record folder in `undo` (made when missing), named by the local date and time, with
// "-2", "-3", ... when two runs share a second.
std::optional<std::filesystem::path> newRecordFolder(const std::filesystem::path& undo);

// The fields of undo.txt lines: '=' and the text with '%', blanks and control characters as
// %XX. Shared with the journal.
std::string recordField(const std::string& text);
std::optional<std::string> recordUnfield(const std::string& text);

}  // namespace velmora
