// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <system_error>
#include <vector>

#include "environment/drives.h"

namespace fs = std::filesystem;

namespace velmora::platform {

namespace {

// Only ASCII letters fold; other bytes, UTF-8 included, must match exactly.
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

bool entryExists(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;  // a link itself is an entry, even when dangling
}

// The name in `folder` that equals `name` ignoring case; of several, the smallest by bytes
// so that the choice does not depend on the directory's order.
std::optional<std::string> findIgnoringCase(const fs::path& folder, std::string_view name) {
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened, missing or unreadable, yields no match.
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view candidate(entry->d_name);
        if (candidate == "." || candidate == "..") continue;
        // README and Readme both match readme; README wins because E sorts before e by byte value.
        if (equalsIgnoringCase(candidate, name) && (!found || candidate < *found))
            found = std::string(candidate);
    }
    ::closedir(dir);
    return found;
}

// The components below the drive root, with "." dropped and ".." going up (never above the
// root), as Windows reads a full path.
std::vector<std::string_view> splitComponents(std::string_view rest) {
    std::vector<std::string_view> parts;
    size_t pos = 0;
    // The test is <= so that the text after the last separator is read too; doubled separators
    // give empty parts, which are skipped. For example \a\.\b\..\c gives a, c, and \..\x gives x.
    while (pos <= rest.size()) {
        size_t end = rest.find_first_of("\\/", pos);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view part = rest.substr(pos, end - pos);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = end + 1;
    }
    return parts;
}

std::vector<std::string> hostComponents(const fs::path& path) {
    std::vector<std::string> parts;
    // Iterating a path yields the root / and, after a trailing slash, an empty element; both are
    // skipped, so /home/u/ gives home, u.
    for (const auto& part : path) {
        std::string text = part.string();
        if (text.empty() || text == "/") continue;
        parts.push_back(std::move(text));
    }
    return parts;
}

bool startsWith(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
    // Compared by whole components, so /mnt/ab does not start with /mnt/a.
    if (prefix.size() > path.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (path[i] != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<fs::path> hostPath(const Prefix& prefix, std::string_view winPath) {
    // A NUL would end the name early in every system call and name another file.
    if (winPath.find('\0') != std::string_view::npos) return std::nullopt;
    // Only a full path with a drive letter is taken; C:foo, relative to a drive's current folder,
    // is refused below.
    if (winPath.size() < 2 || winPath[1] != ':') return std::nullopt;
    std::string_view rest = winPath.substr(2);
    if (!rest.empty() && rest[0] != '\\' && rest[0] != '/') return std::nullopt;
    auto target = driveTarget(prefix, winPath[0]);
    if (!target) return std::nullopt;

    fs::path path = *target;
    bool lookUp = true;  // once a component is missing, nothing below it can exist
    // Each component is tried exactly, then ignoring case; after the first miss the rest are
    // appended as given. With windows/system32 on disk, C:\Windows\System32\new.txt ends in
    // windows/system32/new.txt, which need not exist.
    for (std::string_view part : splitComponents(rest)) {
        fs::path exact = path / part;
        if (lookUp && !entryExists(exact)) {
            if (auto found = findIgnoringCase(path, part)) {
                path /= *found;
                continue;
            }
            lookUp = false;
        }
        path = std::move(exact);
    }
    return path;
}

std::optional<std::string> windowsPath(const Prefix& prefix, const fs::path& host) {
    std::error_code ec;
    // The host path is normalized lexically only, while drive targets have their links resolved,
    // so a path reached through a link may match no drive.
    fs::path absolute = fs::absolute(host, ec);
    if (ec) return std::nullopt;
    auto parts = hostComponents(absolute.lexically_normal());

    std::optional<char> best;
    size_t bestLength = 0;
    for (char letter : driveLetters(prefix)) {
        auto target = driveTarget(prefix, letter);
        if (!target) continue;
        auto targetParts = hostComponents(*target);
        if (!startsWith(parts, targetParts)) continue;
        // The deepest matching target wins: with C: on /p/drive_c and Z: on /, the path
        // /p/drive_c/x gives C:\x. On a tie the earlier letter stays because the test is strict.
        if (!best || targetParts.size() > bestLength) {
            best = letter;
            bestLength = targetParts.size();
        }
    }
    if (!best) return std::nullopt;

    std::string out{static_cast<char>(*best - 'a' + 'A'), ':', '\\'};
    for (size_t i = bestLength; i < parts.size(); ++i) {
        // A host name containing a backslash cannot be one Windows component, so the whole path
        // has no Windows name.
        if (parts[i].find('\\') != std::string::npos) return std::nullopt;
        if (i > bestLength) out.push_back('\\');
        out += parts[i];
    }
    return out;
}

std::string folderPart(std::string_view winPath) {
    size_t slash = winPath.rfind('\\');
    if (slash == std::string_view::npos) return std::string();
    return std::string(winPath.substr(0, slash + 1));
}

std::string namePart(std::string_view winPath) {
    // C:\a\b.txt gives b.txt; text with no backslash is all name.
    size_t slash = winPath.rfind('\\');
    if (slash == std::string_view::npos) return std::string(winPath);
    return std::string(winPath.substr(slash + 1));
}

}  // namespace velmora::platform
