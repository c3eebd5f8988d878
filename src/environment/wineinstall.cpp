// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment/wineinstall.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "environment/paths.h"

namespace velmora::platform {

namespace fs = std::filesystem;

namespace {

// Any error, a missing path included, counts as no folder; the error code keeps it from throwing.
bool isFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Splits a colon-separated list, dropping empty entries: "/usr/bin::/bin:" gives "/usr/bin" and
// "/bin". A null list gives nothing.
std::vector<std::string> splitList(const char* text) {
    std::vector<std::string> parts;
    if (!text) return parts;
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t end = rest.find(':');
        if (end == std::string_view::npos) end = rest.size();
        if (end > 0) parts.emplace_back(rest.substr(0, end));
        // Past the last entry end equals the size, so the min keeps remove_prefix in range.
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return parts;
}

// The installation roots: /usr, /usr/local, /opt/*, and the folder above the bin folder of
// each Wine program on PATH (a private build in a home folder, say).
std::vector<fs::path> installationRoots() {
    std::vector<fs::path> roots = {"/usr", "/usr/local"};
    std::error_code ec;
    // A missing or unreadable /opt sets ec and adds nothing; an error midway stops the scan with
    // what was found.
    for (fs::directory_iterator it("/opt", ec), end; !ec && it != end; it.increment(ec)) {
        if (isFolder(it->path())) roots.push_back(it->path());
    }
    for (const std::string& dir : splitList(std::getenv("PATH"))) {
        // splitList drops empty entries, so front() has a character; relative entries are skipped.
        if (dir.front() != '/') continue;
        for (const char* program : {"wine", "wine64", "wineserver"}) {
            const fs::path candidate = fs::path(dir) / program;
            if (::access(candidate.c_str(), X_OK) != 0) continue;
            // Links are resolved: a PATH entry linking to /opt/w/bin/wine yields the root /opt/w,
            // and a program whose real folder is not named bin adds no root.
            const fs::path real = fs::canonical(candidate, ec);
            if (!ec && real.parent_path().filename() == "bin")
                roots.push_back(real.parent_path().parent_path());
        }
    }
    return roots;
}

// Appends candidates without checking that the wine folders exist; wineInstallationFolders drops
// those that do not.
void addWineFoldersOf(const fs::path& root, std::vector<fs::path>& folders) {
    for (const char* lib : {"lib", "lib32", "lib64", "libx32"}) {
        const fs::path libdir = root / lib;
        if (!isFolder(libdir)) continue;
        folders.push_back(libdir / "wine");
        // Multiarch folders: lib/x86_64-linux-gnu/wine, lib/i386-linux-gnu/wine.
        std::error_code ec;
        for (fs::directory_iterator it(libdir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // Any entry whose name holds "-linux-" counts, file or folder; a non-folder is
            // filtered out later.
            if (name.find("-linux-") != std::string::npos) folders.push_back(it->path() / "wine");
        }
    }
    folders.push_back(root / "share" / "wine");
}

// Whether `path` is `folder` or lies below it, component by component.
bool within(const fs::path& path, const fs::path& folder) {
    // Compared per component, so /usr/lib/winex is not within /usr/lib/wine, as a string prefix
    // test would say.
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

}  // namespace

std::vector<fs::path> wineInstallationFolders() {
    std::vector<fs::path> candidates;
    for (const fs::path& root : installationRoots()) addWineFoldersOf(root, candidates);
    // An unset WINEDLLPATH gives no entries; relative ones are dropped.
    for (const std::string& dir : splitList(std::getenv("WINEDLLPATH"))) {
        if (dir.front() == '/') candidates.emplace_back(dir);
    }
    std::vector<fs::path> folders;
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        // Canonical forms make /lib/wine and /usr/lib/wine one entry on a merged /usr; a candidate
        // that does not exist fails here and is skipped.
        fs::path real = fs::canonical(candidate, ec);
        if (ec || !isFolder(real)) continue;
        if (std::find(folders.begin(), folders.end(), real) == folders.end())
            folders.push_back(std::move(real));
    }
    return folders;
}

bool inWineInstallation(const fs::path& host, const std::vector<fs::path>& folders) {
    std::error_code ec;
    const fs::path folder = fs::canonical(host.parent_path(), ec);
    if (ec) return false;  // a folder that is not there holds nothing of Wine's
    const fs::path real = folder / host.filename();
    return std::any_of(folders.begin(), folders.end(),
                       [&](const fs::path& wine) { return within(real, wine); });
}

bool isWineInstallationFile(const Prefix& prefix, std::string_view winPath) {
    // Each call rebuilds the folder list from the file system; a Windows path with no host path
    // gives false.
    const auto host = hostPath(prefix, winPath);
    return host && inWineInstallation(*host, wineInstallationFolders());
}

}  // namespace velmora::platform
