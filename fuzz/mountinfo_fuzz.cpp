// SPDX-License-Identifier: GPL-3.0-or-later
// Mount table lines: every line parses or is refused, a parsed mount point is absolute as the
// table's users expect, and the mount holding a path is one whose point is a prefix of it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mountinfo.h"

using velmora::platform::MountEntry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<MountEntry> mounts;
    std::vector<std::string> paths;
    while (!rest.empty()) {
        size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        if (auto entry = velmora::platform::parseMountLine(line)) {
            if (entry->mountPoint.empty() || entry->mountPoint[0] != '/') std::abort();
            velmora::platform::isPseudoFileSystem(entry->fsType);
            paths.push_back(entry->mountPoint + "/sub");
            mounts.push_back(std::move(*entry));
        } else if (!line.empty() && line[0] == '/') {
            paths.emplace_back(line);
        }
    }
    paths.emplace_back("/");
    for (const std::string& path : paths) {
        const MountEntry* holder = velmora::platform::mountHolding(mounts, path);
        if (!holder) continue;
        const std::string& point = holder->mountPoint;
        if (point != "/" && (path.compare(0, point.size(), point) != 0 ||
                             (path.size() > point.size() && path[point.size()] != '/'))) {
            std::abort();
        }
    }
    return 0;
}
