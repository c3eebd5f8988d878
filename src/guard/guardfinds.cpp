// SPDX-License-Identifier: GPL-3.0-or-later
#include "guard/guardfinds.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string_view>

#include "log/logtext.h"
#include "platform/atomicfile.h"
#include "platform/files.h"

namespace velmora {

namespace fs = std::filesystem;

// Only joins the name to the root; nothing is created or checked here.
fs::path guardFindsFile(const fs::path& prefixRoot) {
    return prefixRoot / "velmora-guard.finds";
}

bool clearGuardFinds(const fs::path& file) {
    // O_TRUNC cuts an existing file to nothing and O_CREAT makes a missing one; O_NOFOLLOW makes
    // the open fail, so the call returns false, when the last part of the path is a symbolic link.
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool appendGuardFind(const fs::path& file, const GuardFindLine& find) {
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    // A host's file name may hold tabs and line ends, which a Windows name cannot.
    std::string line = std::to_string(static_cast<long long>(find.time)) + "\t" +
                       escapeControls(find.trojan) + "\t" + escapeControls(find.path) + "\n";
    const bool ok = platform::writeAll(fd, line.data(), line.size());
    ::close(fd);
    return ok;
}

std::vector<GuardFindLine> readGuardFinds(const fs::path& file) {
    std::vector<GuardFindLine> finds;
    const auto text = platform::readWholeFile(file);
    if (!text) return finds;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        if (in.eof()) break;  // no line end: still being written
        const size_t first = line.find('\t');
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        // A line needs two tabs and a time of 1 to 18 characters; 18 digits stay below
        // 9223372036854775807, the largest long long, so stoll below cannot overflow.
        if (second == std::string::npos || first == 0 || first > 18) continue;
        const std::string_view text = line;
        const std::string_view time = text.substr(0, first);
        const std::string_view rest = text.substr(first + 1);
        // What the writer escapes never stands raw in a line it wrote.
        if (time.find_first_not_of("0123456789") != std::string_view::npos ||
            std::any_of(rest.begin(), rest.end(),
                        [](char c) {
                            return c != '\t' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
                        }) ||
            line.find('\t', second + 1) != std::string::npos)
            continue;
        GuardFindLine find;
        find.time = static_cast<std::time_t>(std::stoll(std::string(time)));
        find.trojan = line.substr(first + 1, second - first - 1);
        find.path = line.substr(second + 1);
        finds.push_back(std::move(find));
    }
    return finds;
}

}  // namespace velmora
