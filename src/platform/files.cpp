// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace velmora::platform {

// UniqueFd owns one descriptor and closes it when destroyed or assigned over; the open helpers
// return one, and regularOnly turns any result that is not a regular file into an invalid one.
// readFull and writeAll loop over partial transfers and EINTR. lockDescriptor and stillNamedBy let
// a writer wait on flock and then check that the path still names the file it opened.
// removeHostTree opens the tree's parent and hands off to removeEntry and removeEntries, which
// call each other, holding each subfolder by descriptor and never entering it through a link.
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
    // The caller now owns the descriptor; this object will close nothing.
    fd_ = -1;
    return fd;
}

namespace {

// Only a regular file is read: a FIFO, socket or device swapped in for it is not.
UniqueFd regularOnly(UniqueFd fd) {
    if (!fd.valid()) return fd;
    struct stat st {};
    // Returning an empty UniqueFd lets fd's destructor close the descriptor that was opened.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return UniqueFd();
    return fd;
}

// Declared ahead because removeEntry and removeEntries call each other.
bool removeEntries(int dirFd);

// Removes one entry of the folder open as dirFd; a folder is emptied first.
bool removeEntry(int dirFd, const char* name) {
    // Flag 0 removes a file or a link itself; ENOENT counts as success, since the aim is that the
    // name is gone.
    if (::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT) return true;
    // EISDIR and EPERM are both taken as a folder that unlinkat refused; any other error gives up
    // on this entry.
    if (errno != EISDIR && errno != EPERM) return false;
    int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder the owner may not read gets rwx for the owner and is opened once more.
    if (fd < 0 && errno == EACCES && ::fchmodat(dirFd, name, S_IRWXU, 0) == 0)
        fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool emptied = removeEntries(fd);  // takes ownership of fd
    return emptied && (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

// Removes everything in the folder open as dirFd and closes it.
bool removeEntries(int dirFd) {
    struct stat st {};
    // The owner gets rwx before listing, so entries can be read and unlinked from this folder.
    if (::fstat(dirFd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(dirFd, (st.st_mode & 07777) | S_IRWXU);
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    bool ok = true;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        // A failed entry makes the result false, yet the loop still removes the rest.
        ok = removeEntry(::dirfd(dir), entry->d_name) && ok;
    }
    ::closedir(dir);
    return ok;
}

}  // namespace

UniqueFd openHostForRead(const std::filesystem::path& host) {
    // O_NONBLOCK: opening a FIFO must never wait for a writer.
    return regularOnly(
        UniqueFd(::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)));
}

UniqueFd openListedFileAt(int folder, const std::string& name) {
    return UniqueFd(
        ::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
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
        // Zero is the end of the file and a negative value an error; both return the bytes read so
        // far.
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
        // A write of 0 bytes counts as failure, so the loop cannot spin.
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
    // Device and inode are compared; if the name was removed, stat fails and the result is false.
    return ::fstat(fd, &opened) == 0 && ::stat(host.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool removeHostTree(const std::filesystem::path& host) {
    std::filesystem::path path = host.lexically_normal();
    // A trailing slash leaves an empty file name after normalising: "a/b/" becomes "a/b".
    if (!path.has_filename()) path = path.parent_path();
    // "/" and names ending in "." or ".." name no entry of their own to remove.
    if (!path.has_filename() || path.filename() == "." || path.filename() == "..") return false;
    struct stat st {};
    // A path that does not exist is already removed.
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    std::filesystem::path parent =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return false;
    // Its result is not used: the lstat below decides the answer.
    removeEntry(parentFd, path.filename().c_str());
    ::close(parentFd);
    // True only when the name is gone afterwards, however that came about.
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace velmora::platform
