// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment/windowsfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "environment/paths.h"
#include "environment/wineinstall.h"

namespace velmora::platform {

// A path that hostPath cannot map gives an invalid descriptor, the same result as a file that
// cannot be opened.
UniqueFd openForRead(const Prefix& prefix, std::string_view winPath) {
    auto host = hostPath(prefix, winPath);
    if (!host) return UniqueFd();
    return openHostForRead(*host);
}

bool fileExists(const Prefix& prefix, std::string_view winPath) {
    auto host = hostPath(prefix, winPath);
    struct stat st {};
    // stat follows links, so a link to a regular file counts and a dangling link does not; an
    // unmappable path is false before stat is called.
    return host && ::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<uint32_t> getAttributes(const Prefix& prefix, std::string_view winPath) {
    auto host = hostPath(prefix, winPath);
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0) return std::nullopt;
    // Every non-folder reads as archive and every folder as directory. Read-only comes only from
    // the owner's write bit, so a file writable by group or others alone still reads as read-only.
    uint32_t attr = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
    if (!(st.st_mode & S_IWUSR)) attr |= kAttrReadOnly;
    return attr;
}

bool setAttributes(const Prefix& prefix, std::string_view winPath, uint32_t attr) {
    auto host = hostPath(prefix, winPath);
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0) return false;
    // Only the owner's write bit changes; every other permission, setuid, setgid and sticky bit is
    // kept. chmod is skipped when the mode would stay the same, so a file already in the wanted
    // state succeeds without permission to change it.
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = (attr & kAttrReadOnly) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
    return wanted == mode || ::chmod(host->c_str(), wanted) == 0;
}

bool deleteFile(const Prefix& prefix, std::string_view winPath) {
    auto host = hostPath(prefix, winPath);
    struct stat st {};
    // lstat judges a link as itself, so a link to a folder is unlinked instead of refused with
    // EISDIR.
    if (!host || ::lstat(host->c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // errno is set on each refusal, so callers read it as they would after a failed unlink.
    if (inWineInstallation(*host, wineInstallationFolders())) {
        errno = EACCES;
        return false;
    }
    return ::unlink(host->c_str()) == 0;
}

namespace {

// For file systems without RENAME_NOREPLACE: a hard link is made only when the name is free,
// so the target is still never replaced. Folders cannot take this way.
bool moveByLink(const std::filesystem::path& from, const std::filesystem::path& to) {
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    // link fails with EEXIST when `to` exists, which is what keeps the target from being replaced.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    if (::unlink(from.c_str()) == 0) return true;
    // When the source cannot be removed, the new name is taken away again so the file is not left
    // under both names, and the first unlink's errno is restored for the caller.
    int error = errno;
    ::unlink(to.c_str());
    errno = error;
    return false;
}

// To another file system: a copy made under the free name, then the original removed. A link
// is copied as a link; folders and special files do not move this way.
bool moveByCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
    struct stat st {};
    // lstat, so a link is copied as a link and never followed. Anything that is neither a link nor
    // a regular file leaves `copied` false and fails without creating `to`.
    if (::lstat(from.c_str(), &st) != 0) return false;
    bool copied = false;
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(from, ec);
        copied = !ec && ::symlink(target.c_str(), to.c_str()) == 0;
    } else if (S_ISREG(st.st_mode)) {
        UniqueFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!in.valid()) return false;
        // O_EXCL keeps an existing target from being replaced; the copy starts with the source's
        // permission bits, narrowed by the umask.
        UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            st.st_mode & 07777));
        if (!out.valid()) return false;
        // The copy keeps the file's owner when root moves it (best effort).
        if (::geteuid() == 0 && ::fchown(out.get(), st.st_uid, st.st_gid) != 0) {
        }
        char buffer[65536];
        copied = true;
        off_t total = 0;
        for (size_t got; copied && (got = readFull(in.get(), buffer, sizeof buffer)) > 0;) {
            copied = writeAll(out.get(), buffer, got);
            total += static_cast<off_t>(got);
        }
        // A read that failed half-way looks like the end: the sizes tell.
        copied = copied && total == st.st_size && ::fsync(out.get()) == 0;
        if (!copied) ::unlink(to.c_str());
    }
    // The original is removed only after a complete copy; when that removal fails, the copy is
    // removed again and the removal's errno restored.
    if (!copied) return false;
    if (::unlink(from.c_str()) == 0) return true;
    const int error = errno;
    ::unlink(to.c_str());
    errno = error;
    return false;
}

}  // namespace

bool moveFile(const Prefix& prefix, std::string_view from, std::string_view to) {
    auto source = hostPath(prefix, from);
    auto target = hostPath(prefix, to);
    if (!source || !target) {
        errno = ENOENT;
        return false;
    }
    const auto wine = wineInstallationFolders();
    // Both host paths are checked before anything moves, so no file crosses the Wine
    // installation's border in either direction.
    if (inWineInstallation(*source, wine) || inWineInstallation(*target, wine)) {
        errno = EACCES;
        return false;
    }
    // RENAME_NOREPLACE makes the kernel refuse an existing target. EINVAL (flag unsupported by the
    // file system) and ENOSYS (no such call) fall back to linking, EXDEV (different file systems)
    // to copying; any other error stays in errno.
    if (::renameat2(AT_FDCWD, source->c_str(), AT_FDCWD, target->c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) return moveByLink(*source, *target);
    if (errno == EXDEV) return moveByCopy(*source, *target);
    return false;
}

bool isBinaryExecutable(const Prefix& prefix, std::string_view winPath) {
    UniqueFd fd = openForRead(prefix, winPath);
    if (!fd.valid()) return false;
    char head[4] = {};
    ssize_t got = ::read(fd.get(), head, sizeof head);
    // Two bytes are enough for "MZ"; ELF needs all four, so a file shorter than four bytes can
    // only match "MZ".
    if (got >= 2 && head[0] == 'M' && head[1] == 'Z') return true;
    return got == 4 && head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
}

}  // namespace velmora::platform
