/*
 * Finds the folder a Wine server keeps for a prefix and judges whether that server is running.
 * wineServerDirectory builds the folder path from the prefix folder's device and inode, as given
 * by stat. wineServerRunning builds on it: it needs the folder's `socket` to exist and some holder
 * to have its `lock` file locked. A prefix that cannot be stat'ed gives an empty path, and so
 * counts as not running.
 */
#include "platform/wineserver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace velmora::platform {

std::filesystem::path wineServerDirectory(const std::filesystem::path& prefixRoot) {
    struct stat st {};
    if (::stat(prefixRoot.c_str(), &st) != 0) return {};
    // 96 bytes holds the fixed text, a uid of up to 10 digits and two hex numbers of up to 16
    // digits each, about 62 characters plus the terminating zero.
    char name[96];
    std::snprintf(name, sizeof name, "/tmp/.wine-%u/server-%llx-%llx", unsigned(::getuid()),
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return name;
}

bool wineServerRunning(const std::filesystem::path& prefixRoot) {
    std::filesystem::path dir = wineServerDirectory(prefixRoot);
    struct stat st {};
    if (dir.empty() || ::lstat((dir / "socket").c_str(), &st) != 0) return false;
    int fd = ::open((dir / "lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // An open-file-description query sees every other holder, this process's own locks too.
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    // F_WRLCK with l_start and l_len left at zero asks about the whole file; l_type comes back
    // F_UNLCK only when no conflicting lock exists. A failing fcntl also counts as not running.
    bool locked = ::fcntl(fd, F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

}  // namespace velmora::platform
