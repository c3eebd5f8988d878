// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment/wineserver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmora::platform {

namespace fs = std::filesystem;

namespace {

// The private folder named in PREFIX/wineserver ("wine-MZW8o1"); empty when there is none or
// the file names anything but one plain folder name.
std::string privateFolderName(const fs::path& prefixRoot) {
    // O_NOFOLLOW refuses a link named wineserver, and O_NONBLOCK keeps a FIFO from blocking the
    // open.
    int fd = ::open((prefixRoot / "wineserver").c_str(),
                    O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    char buf[256];
    ssize_t n;
    do {
        n = ::read(fd, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    // One read only: a file of 256 bytes or more fills the buffer and is rejected, as is an empty
    // file or a failed read.
    if (n <= 0 || static_cast<size_t>(n) == sizeof buf) return {};
    std::string name(buf, static_cast<size_t>(n));
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    // The explicit length keeps the NUL in the set, so a name holding a slash, a line break or a
    // NUL, or one that is . or .., is refused.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\n\r\0", 4)) != std::string::npos)
        return {};
    return name;
}

}  // namespace

std::vector<fs::path> wineServerDirectories(const fs::path& prefixRoot) {
    struct stat st {};
    // stat follows links, so the name uses the device and inode of the folder the prefix resolves
    // to; a missing prefix gives no folders at all.
    if (::stat(prefixRoot.c_str(), &st) != 0) return {};
    char server[64];
    // For device 0x803 and inode 0x1a2b the name is server-803-1a2b.
    std::snprintf(server, sizeof server, "server-%llx-%llx",
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::vector<fs::path> dirs;
    if (std::string name = privateFolderName(prefixRoot); !name.empty()) {
        // The server's temporary folder may differ from ours; /tmp is the usual one.
        if (const char* tmp = std::getenv("TMPDIR");
            tmp && tmp[0] == '/' && fs::path(tmp) != "/tmp")
            dirs.push_back(fs::path(tmp) / name / server);
        dirs.push_back(fs::path("/tmp") / name / server);
    }
    // Added whenever the stat succeeds, so the list is then never empty; it comes after any
    // private-folder entries, which wineServerDirectory's front() would pick first.
    dirs.push_back(fs::path("/tmp/.wine-" + std::to_string(::getuid())) / server);
    return dirs;
}

fs::path wineServerDirectory(const fs::path& prefixRoot) {
    auto dirs = wineServerDirectories(prefixRoot);
    return dirs.empty() ? fs::path() : dirs.front();
}

bool wineServerRunning(const fs::path& prefixRoot) {
    for (const fs::path& dir : wineServerDirectories(prefixRoot)) {
        struct stat st {};
        // A folder without a socket entry is skipped before its lock is opened.
        if (::lstat((dir / "socket").c_str(), &st) != 0) continue;
        int fd = ::open((dir / "lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // An open-file-description query sees every other holder, this process's own locks too.
        struct flock query {};
        query.l_type = F_WRLCK;
        query.l_whence = SEEK_SET;
        // The zeroed start and length cover the whole file; a failed query counts as unlocked.
        bool locked = ::fcntl(fd, F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK;
        ::close(fd);
        if (locked) return true;
    }
    return false;
}

}  // namespace velmora::platform
