// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What killed runs leave in a prefix: full-size copies of registry files, INI and log
// temporaries, database working files, extraction folders. A run that finds no other
// Velmora on the prefix removes them at start-up.

#include <filesystem>
#include <optional>
#include <vector>

#include "environment/prefix.h"
#include "platform/prefixlock.h"

namespace velmora::platform {

// A shared lock on "<prefix>/velmora.running.lock", held while Velmora runs on the prefix.
// The run that takes it while no other holds it is alone: nothing in the prefix is another
// run's work in progress.
class RunningLock {
  public:
    explicit RunningLock(const Prefix& prefix);
    bool alone() const { return alone_; }

  private:
    std::optional<PrefixLock> lock_;
    bool alone_ = false;
};

// Removes Velmora's own temporaries: in each of `folders`, the hidden copies
// ".NAME.<12 hex digits>.tmp" that atomic writes make; in `tempFolder`, the database working
// files (QDB????.TMP, QIX????.TMP) and extraction folders (vr$NNNN, vrNNNN). Gives what was
// removed. Call only while alone.
std::vector<std::filesystem::path> removeLeftovers(
    const std::vector<std::filesystem::path>& folders, const std::filesystem::path& tempFolder);

}  // namespace velmora::platform
