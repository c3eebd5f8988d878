#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/paths.h"
#include "platform/wineinstall.h"

namespace velmora::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

namespace {

// Only a regular file is read: a FIFO, socket or device swapped in for it is not.
UniqueFd regularOnly(UniqueFd fd) {
    if (!fd.valid()) return fd;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return UniqueFd();
    return fd;
}

}  // namespace

UniqueFd openHostForRead(const std::filesystem::path& host) {
    // O_NONBLOCK: opening a FIFO must never wait for a writer.
    return regularOnly(UniqueFd(::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)));
}

UniqueFd openAtForRead(int folder, const std::string& name) {
    return regularOnly(
        UniqueFd(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)));
}

size_t readFull(int fd, void* out, size_t length) {
    auto* p = static_cast<char*>(out);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::read(fd, p + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool writeAll(int fd, const void* data, size_t length) {
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool lockDescriptor(int fd, bool exclusive) {
    while (::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool stillNamedBy(int fd, const std::filesystem::path& host) {
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::stat(host.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

UniqueFd openForRead(const Prefix& prefix, std::string_view winPath) {
    auto host = hostPath(prefix, winPath);
    if (!host) return UniqueFd();
    return openHostForRead(*host);
}

bool fileExists(const Prefix& prefix, std::string_view winPath) {
    auto host = hostPath(prefix, winPath);
    struct stat st {};
    return host && ::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<uint32_t> getAttributes(const Prefix& prefix, std::string_view winPath) {
    auto host = hostPath(prefix, winPath);
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0) return std::nullopt;
    uint32_t attr = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
    if (!(st.st_mode & S_IWUSR)) attr |= kAttrReadOnly;
    return attr;
}

bool setAttributes(const Prefix& prefix, std::string_view winPath, uint32_t attr) {
    auto host = hostPath(prefix, winPath);
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = (attr & kAttrReadOnly) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
    return wanted == mode || ::chmod(host->c_str(), wanted) == 0;
}

bool deleteFile(const Prefix& prefix, std::string_view winPath) {
    auto host = hostPath(prefix, winPath);
    struct stat st {};
    if (!host || ::lstat(host->c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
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
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    if (::unlink(from.c_str()) == 0) return true;
    int error = errno;
    ::unlink(to.c_str());
    errno = error;
    return false;
}

// To another file system: a copy made under the free name, then the original removed. A link
// is copied as a link; folders and special files do not move this way.
bool moveByCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return false;
    bool copied = false;
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(from, ec);
        copied = !ec && ::symlink(target.c_str(), to.c_str()) == 0;
    } else if (S_ISREG(st.st_mode)) {
        UniqueFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!in.valid()) return false;
        UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            st.st_mode & 07777));
        if (!out.valid()) return false;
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
    if (inWineInstallation(*source, wine) || inWineInstallation(*target, wine)) {
        errno = EACCES;
        return false;
    }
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
    if (got >= 2 && head[0] == 'M' && head[1] == 'Z') return true;
    return got == 4 && head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
}

}  // namespace velmora::platform
