// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Names dropped on the main window from a file manager, as the scan expects them: Windows
// paths of the prefix, in the reverse of the order the drop reported them.

#include <filesystem>
#include <string>
#include <vector>

#include "environment/prefix.h"

namespace velmora {

struct DroppedFiles {
    std::vector<std::string> Files;        // Windows paths, last dropped first; never cut
    std::vector<std::string> unreachable;  // host paths no drive of the prefix can name
};

// `hostPaths` in the order the drop lists them.
DroppedFiles collectDroppedFiles(const platform::Prefix& prefix,
                                 const std::vector<std::filesystem::path>& hostPaths);

}  // namespace velmora
