// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The environments a person opened in the windows, newest first, offered again in the File
// menu. They belong to the person, not to one prefix, so they are kept in a file of their
// own under $XDG_CONFIG_HOME: one line each, "prefix<TAB>PATH" or
// "windows<TAB>ROOT<TAB>USER<TAB>PREFIX".

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora {

// Environments the File menu offers again: a short list a person reads at a glance.
inline constexpr size_t kMaxRecentEnvironments = 5;

struct RecentEnvironment {
    // The prefix; for a Windows installation, the Linux-side one that serves it.
    std::filesystem::path prefix;
    std::filesystem::path windows;  // the installation's root; empty for a prefix
    std::string user;               // the installation's user; empty when it has none
    bool operator==(const RecentEnvironment&) const = default;
};

// $XDG_CONFIG_HOME/velmora/recent-environments.
std::filesystem::path recentEnvironmentsFile();

// The list kept in `file`, newest first; lines that cannot be read are passed over.
std::vector<RecentEnvironment> loadRecentEnvironments(const std::filesystem::path& file);

// Puts `opened` first in the list of `file`, drops an earlier mention of it and keeps the
// newest kMaxRecentEnvironments. A path holding a tab or a line break cannot be kept and leaves
// the list as it is. False when the file could not be written.
bool rememberEnvironment(const std::filesystem::path& file, const RecentEnvironment& opened);

}  // namespace velmora
