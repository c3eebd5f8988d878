// SPDX-License-Identifier: GPL-3.0-or-later
#include "guard/guardfinds.h"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>

#include "platform/atomicfile.h"
#include "platform/files.h"

namespace velmora {

namespace fs = std::filesystem;

fs::path guardFindsFile(const fs::path& prefixRoot) {
    return prefixRoot / "velmora-guard.finds";
}

bool clearGuardFinds(const fs::path& file) {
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
    // Tabs and line ends cannot be part of a Windows name; a trojan's name is ours.
    std::string line = std::to_string(static_cast<long long>(find.time)) + "\t" + find.trojan +
                       "\t" + find.path + "\n";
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
        if (second == std::string::npos) continue;
        GuardFindLine find;
        try {
            find.time = static_cast<std::time_t>(std::stoll(line.substr(0, first)));
        } catch (...) {
            continue;
        }
        find.trojan = line.substr(first + 1, second - first - 1);
        find.path = line.substr(second + 1);
        finds.push_back(std::move(find));
    }
    return finds;
}

}  // namespace velmora
