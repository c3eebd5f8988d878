// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Autoclean's move of a found file into an undo record, made so that what is moved is what
// was checked, and so that a guard killed at any point leaves nothing half done.
//
// The file's folder is opened from "/" one folder at a time without following a link, on the
// real path its watched folder had when the guard started: a folder swapped for a link since
// (by a user who may write there, while the guard runs as root) stops the move. The file is
// moved through that folder's descriptor into a record built in "Undo.partial" beside the
// undo folder, checked again there, where nobody else can change it, and the record then
// joins the undo folder in one rename: no one ever sees a record that is not whole. A guard
// killed on the way leaves the record in "Undo.partial"; the next guard finishes it, or
// drops it and checks the file again where it is.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "environment/prefix.h"
#include "platform/result.h"

namespace velmora {

class UndoMove {
  public:
    // Whether the file (host and Windows path) holds the trojan of that name (any trojan
    // when the name is empty).
    using Recheck = std::function<bool(const std::filesystem::path& host,
                                       const std::string& winPath, const std::string& trojan)>;
    using Log = std::function<void(const std::string&)>;

    UndoMove(const platform::Prefix& prefix, std::filesystem::path programFolder, Recheck recheck,
             Log log);

    // The watched folders, whose real paths (links resolved) are taken now: a file is moved
    // only from below one of them, along that path.
    void anchor(const std::vector<std::filesystem::path>& folders);
    // The folder the records are built in: the guard's own, never watched.
    std::filesystem::path stagingFolder() const;

    // Moves the file at `host` (Windows path `winPath`), found holding `trojan`, into a new
    // undo record; its name ("C:\...\Undo\<date-time>\"), or why the file was left as it is.
    platform::Result<std::string> move(const std::filesystem::path& host,
                                       const std::string& winPath, const std::string& trojan);

    // Finishes or drops the records a guard stopped while moving left behind; the host paths
    // of the files whose move was dropped, to be checked again.
    std::vector<std::filesystem::path> finishLeftovers();

  private:
    // The real path below an anchor of the folder `host` lies in.
    std::optional<std::filesystem::path> realFolderOf(const std::filesystem::path& host) const;
    // Ends a staged record: the file (staged under `name`) checked again, kept as 1.file and
    // the record moved into the undo folder, or put back into `folderFd` when it holds the
    // trojan no more. The record's name, or why not.
    platform::Result<std::string> finishStaged(const std::filesystem::path& staged,
                                               const std::string& name, int folderFd,
                                               const std::string& winPath,
                                               const std::string& trojan);
    // Moves the whole staged record into the undo folder; its name.
    platform::Result<std::string> commit(const std::filesystem::path& staged);
    std::string windowsPathOf(const std::filesystem::path& host) const;

    const platform::Prefix& prefix_;
    std::filesystem::path programFolder_;
    Recheck recheck_;
    Log log_;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>>
        anchors_;  // as given, real
};

}  // namespace velmora
