// SPDX-License-Identifier: GPL-3.0-or-later
#include "qdb/qdbworkfiles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace velmora {

namespace {

// Never opens a name that already exists and never follows a link placed at it; only the owner may
// read or write the file.
int createExclusive(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Keeps the low 16 bits, so a start near the top wraps around: 0xFFFE + 3 gives "0001".
std::string hex4(unsigned value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

}  // namespace

// Any earlier files are removed first. errno is saved before the note is built, since building it
// may change errno; an errno of 0 means every one of the 65536 names was taken.
bool QdbWorkFiles::create(const std::filesystem::path& folder, uint64_t reserve) {
    remove();
    note_.clear();
    if (createIn(folder, reserve)) return true;
    const int error = errno;
    note_ = "The temporary folder " + folder.string() +
            " cannot hold the database working files (" +
            (error ? std::strerror(error) : "no free name") + "): they are kept in memory.";
    return createInMemory();
}

// Memory-backed files need no folder: the working files work the same on them.
bool QdbWorkFiles::createInMemory() {
    // Anonymous files have no path, so remove() only closes them, and dataPath_ and indexPath_
    // stay empty.
    dataFd_ = ::memfd_create("QDB.TMP", MFD_CLOEXEC);
    indexFd_ = dataFd_ >= 0 ? ::memfd_create("QIX.TMP", MFD_CLOEXEC) : -1;
    if (indexFd_ >= 0) return true;
    remove();
    return false;
}

// Tries all 65536 numbers, starting at a random one. A name already in use moves on to the next
// number; any other error stops the search, leaving errno set.
bool QdbWorkFiles::createIn(const std::filesystem::path& folder, uint64_t reserve) {
    std::random_device random;
    unsigned start = random() & 0xFFFF;
    for (unsigned i = 0; i < 0x10000; ++i) {
        std::string name = "QDB" + hex4(start + i) + ".TMP";
        int data = createExclusive(folder / name);
        if (data < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        // The index file's partner name: "QDB1A2F.TMP" gives "QIX1A2F.TMP". When that name is
        // taken, the data file just made is deleted and the next number is tried.
        int index = createExclusive(folder / ("QIX" + name.substr(3)));
        if (index < 0) {
            int error = errno;
            ::close(data);
            ::unlink((folder / name).c_str());
            if (error == EEXIST) continue;
            return false;
        }
        dataFd_ = data;
        indexFd_ = index;
        dataPath_ = folder / name;
        indexPath_ = folder / ("QIX" + name.substr(3));
        // A full disk shows here rather than halfway through the copy.
        const int reserved = reserve ? ::posix_fallocate(data, 0, off_t(reserve)) : 0;
        // A file system that cannot reserve space (EOPNOTSUPP, EINVAL) is accepted without a
        // reservation; any other error, such as ENOSPC, gives the files up.
        if (reserved == 0 || reserved == EOPNOTSUPP || reserved == EINVAL) return true;
        remove();
        // posix_fallocate returns its error rather than setting errno, so it is copied there for
        // the note made in create.
        errno = reserved;
        return false;
    }
    errno = 0;
    return false;
}

void QdbWorkFiles::closeIndex() {
    if (indexFd_ >= 0) ::close(indexFd_);
    indexFd_ = -1;
}

// The duplicate shares the other object's open file; since readData uses pread, the shared file
// offset does not matter. No path is copied, so remove() here never unlinks the other object's
// files.
bool QdbWorkFiles::readDataOf(const QdbWorkFiles& from) {
    remove();
    note_ = from.note_;
    dataFd_ = from.dataFd_ >= 0 ? ::fcntl(from.dataFd_, F_DUPFD_CLOEXEC, 0) : -1;
    return dataFd_ >= 0;
}

void QdbWorkFiles::remove() {
    if (dataFd_ >= 0) ::close(dataFd_);
    closeIndex();
    dataFd_ = -1;
    if (!dataPath_.empty()) ::unlink(dataPath_.c_str());
    if (!indexPath_.empty()) ::unlink(indexPath_.c_str());
    dataPath_.clear();
    indexPath_.clear();
}

// pread may return fewer bytes than asked, so the loop continues until all have arrived. EINTR is
// retried; an error or end of file (0 bytes) returns false.
bool QdbWorkFiles::readData(uint64_t offset, void* out, size_t length) const {
    auto* p = static_cast<char*>(out);
    while (length > 0) {
        ssize_t n = ::pread(dataFd_, p, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace velmora
