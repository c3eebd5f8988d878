// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bringing a prefix up to the package's database after a package upgrade, at start-up.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.h"

namespace velmora {

// When the package brought a database this prefix has not seen yet and it is newer than the
// prefix's (by the updater's rule; before any package was recorded, only by a higher
// version), copies it over the prefix's one and gives the session log's line saying so;
// nullopt when nothing changed. A prefix database that does not load is left alone. Fails,
// with a line for the session log, when the copy could not be made. Run as root on the prefix
// at `prefixRoot` that another user owns, the work is done as that user.
platform::Result<std::optional<std::string>> adoptPackageDatabase(
    const std::filesystem::path& prefixRoot, const std::filesystem::path& programFolder,
    const std::filesystem::path& dataFolder);

}  // namespace velmora
