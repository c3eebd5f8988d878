// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The open folders of a depth-first walk, root first. Each level is opened relative to its
// parent, so depth is limited neither by the call stack nor by PATH_MAX; only the deepest
// levels keep a descriptor open, so neither by the descriptor limit.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dirsearchat.h"
#include "platform/files.h"
#include "platform/limits.h"

namespace velmora {

class FolderStack {
  public:
    // Opens the root folder (following a link: the caller named it). Empty when it cannot
    // be listed. `pathLength` is the caller's bookkeeping for the level. `details` asks for
    // the size, time and attributes of files (see DirSearchAt).
    FolderStack(const std::filesystem::path& root, size_t pathLength, bool details = true);

    bool empty() const { return levels_.empty(); }
    // The next entry of the deepest folder.
    bool next(platform::DirEntry& entry) { return levels_.back().search->next(entry); }
    size_t pathLength() const { return levels_.back().pathLength; }
    // The deepest folder's descriptor, or -1 when that level holds its entries instead.
    int deepestFd() const { return levels_.back().search->fd(); }
    // The deepest folder's identity on the host, read when it was opened.
    dev_t deepestDevice() const { return levels_.back().search->device(); }
    ino_t deepestInode() const { return levels_.back().search->inode(); }

    // Opens the subfolder `name` of the deepest folder as the new deepest level; false when
    // it cannot be listed (a link swapped in, no permission, gone).
    bool push(const std::string& name, size_t pathLength);
    void pop() { levels_.pop_back(); }

    // Levels that keep their folder open; shallower ones hold their remaining entries.
    static constexpr size_t kOpenLevels = kFolderStackOpenLevels;

  private:
    struct Level {
        std::unique_ptr<platform::DirSearchAt> search;
        std::string name;  // in the parent folder
        size_t pathLength = 0;
    };

    platform::UniqueFd reopenDeepest() const;

    platform::UniqueFd root_;
    bool details_ = true;
    std::vector<Level> levels_;
};

}  // namespace velmora
