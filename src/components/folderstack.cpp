// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/folderstack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

FolderStack::FolderStack(const std::filesystem::path& root, size_t pathLength, bool details)
    : root_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), details_(details) {
    // No levels then, so empty() tells the caller the root cannot be listed.
    if (!root_.valid()) return;
    auto search = std::make_unique<platform::DirSearchAt>(root_.get(), ".", true, details_);
    if (search->opened()) levels_.push_back(Level{std::move(search), std::string(), pathLength});
}

bool FolderStack::push(const std::string& name, size_t pathLength) {
    platform::UniqueFd reopened;
    // A negative descriptor marks a level whose folder was closed by detach, so the parent is
    // opened again from the root.
    int parent = levels_.back().search->fd();
    if (parent < 0) {
        // Lives only for this call; the new level is opened relative to it before it closes.
        reopened = reopenDeepest();
        if (!reopened.valid()) return false;
        parent = reopened.get();
    }
    auto search = std::make_unique<platform::DirSearchAt>(parent, name, false, details_);
    if (!search->opened()) return false;
    levels_.push_back(Level{std::move(search), name, pathLength});
    // Past kOpenLevels levels, the one just outside the open window is detached: were kOpenLevels
    // 4, the sixth level detaches index 1, leaving indexes 2 to 5 open.
    if (levels_.size() > kOpenLevels) levels_[levels_.size() - 1 - kOpenLevels].search->detach();
    return true;
}

// A detached level is opened again by its names from the root, never following a link, and
// only when it is still the folder that was listed.
platform::UniqueFd FolderStack::reopenDeepest() const {
    // A duplicate, so reassigning `current` in the loop never closes root_.
    platform::UniqueFd current(::dup(root_.get()));
    // Starts at 1: level 0 is the root itself, whose name is empty.
    for (size_t i = 1; i < levels_.size() && current.valid(); ++i) {
        current = platform::UniqueFd(::openat(current.get(), levels_[i].name.c_str(),
                                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    struct stat st {};
    const auto& deepest = *levels_.back().search;
    // Another device or inode means a folder on the way was replaced since it was listed; the
    // empty result makes push fail.
    if (!current.valid() || ::fstat(current.get(), &st) != 0 || st.st_dev != deepest.device() ||
        st.st_ino != deepest.inode())
        return platform::UniqueFd();
    return current;
}

}  // namespace velmora
