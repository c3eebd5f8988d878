// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A lock file of a prefix (one guard, one updater, the runs in progress): a file in a folder,
// opened without following a link at its name, with an advisory lock (flock) on it that the
// system drops when the object goes, or when the process dies.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/result.h"

namespace velmora::platform {

class PrefixLock {
  public:
    enum class Access {
        // Read only, made when missing, taking the folder's owner (see adoptFolderOwner). A
        // lock needs no write access, so a lock file another user's run left serves as well.
        Read,
        // Read and write, made when missing (0644), for a holder that writes into the file.
        // The file keeps its maker as owner: what is written there stays the maker's.
        ReadWrite,
    };
    enum class Kind { Exclusive, Shared };

    // Opens the lock file `name` in `folder`, taking no lock yet. A failure's reason names
    // the file and gives the system's word for what went wrong.
    static Result<PrefixLock> open(const std::filesystem::path& folder, const std::string& name,
                                   Access access);

    // The lock file `name` in `folder`, open for reading, when another holds its lock
    // exclusively (asked without waiting); nullopt when nobody does or there is no such file.
    // What the holder wrote inside can be read from it.
    static std::optional<PrefixLock> openHeld(const std::filesystem::path& folder,
                                              const std::string& name);

    // Takes the lock when nobody holds one in the way, without waiting. False when another
    // holds it, or when the file system offers no locks.
    bool tryLock(Kind kind);
    // Takes the lock, waiting for others to let it go.
    Status wait(Kind kind);

    int fd() const { return fd_.get(); }
    const std::filesystem::path& file() const { return file_; }

  private:
    PrefixLock(UniqueFd fd, std::filesystem::path file)
        : fd_(std::move(fd)), file_(std::move(file)) {}

    UniqueFd fd_;
    std::filesystem::path file_;
};

}  // namespace velmora::platform
