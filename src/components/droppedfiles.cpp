// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/droppedfiles.h"

#include "environment/paths.h"

namespace velmora {

DroppedFiles collectDroppedFiles(const platform::Prefix& prefix,
                                 const std::vector<std::filesystem::path>& hostPaths) {
    DroppedFiles dropped;
    // Walks the drop backwards, so the last dropped name comes first in both lists.
    for (auto it = hostPaths.rbegin(); it != hostPaths.rend(); ++it) {
        // A folder dropped with a trailing slash names the folder itself.
        std::filesystem::path path = it->lexically_normal();
        // "/home/u/dir/" keeps an empty filename after normalising; its parent path "/home/u/dir"
        // names the folder, while "/" itself stays the root.
        if (!path.has_filename() && path.has_parent_path() && path != path.root_path())
            path = path.parent_path();
        if (auto windows = platform::windowsPath(prefix, path)) {
            dropped.Files.push_back(*windows);
        } else {
            // The text as dropped, not the normalised one, so the user sees the name they gave.
            dropped.unreachable.push_back(it->string());
        }
    }
    return dropped;
}

}  // namespace velmora
