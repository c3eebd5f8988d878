// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dirsearchat.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace velmora::platform {

// Lists one folder opened relative to a parent descriptor, reading raw getdents64 records into a
// buffer made on first use and turning each into a DirEntry. next serves the entries that detach
// parked first, then reads live ones through readEntry, which skips "." and "..", takes a regular
// file as listed when details are off, and otherwise asks statEntry whether to list it. The
// constructor records the folder's device and inode; isPseudoMount compares a subfolder's device
// with that device and reads the mount table only when they differ.
DirSearchAt::DirSearchAt(int parentFd, const std::string& name, bool followLink, bool details)
    : details_(details) {
    // Without followLink, O_NOFOLLOW makes openat fail on a link, so a folder link is refused even
    // if it was swapped in after the parent was listed.
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    UniqueFd fd(::openat(parentFd, name.c_str(), flags));
    struct stat st {};
    // On failure opened_ stays false and fd_ invalid, so next yields no entry.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return;
    fd_ = std::move(fd);
    opened_ = true;
    device_ = st.st_dev;
    inode_ = st.st_ino;
}

DirSearchAt::~DirSearchAt() = default;

int DirSearchAt::fd() const {
    return fd_.valid() ? fd_.get() : -1;
}

// The folder's entries straight from getdents64, as readdir reads them: without a DIR
// stream, which costs two more system calls per folder to set up, and a walk opens every one.
bool DirSearchAt::nextRaw(const char*& name, unsigned char& type) {
    for (;;) {
        if (pos_ < end_) {
            const char* record = buffer_.get() + pos_;
            unsigned short length = 0;
            std::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
            // A zero length would return the same record forever, and one longer than the bytes
            // left would read past what getdents64 filled; either ends the listing.
            if (length == 0 || length > end_ - pos_) return false;  // never from a sound kernel
            pos_ += length;
            type = static_cast<unsigned char>(record[offsetof(struct dirent64, d_type)]);
            name = record + offsetof(struct dirent64, d_name);
            return true;
        }
        if (!fd_.valid()) return false;
        if (!buffer_) buffer_ = std::make_unique<char[]>(kListingBytes);
        ssize_t got;
        do {
            got = ::getdents64(fd_.get(), buffer_.get(), kListingBytes);
        } while (got < 0 && errno == EINTR);
        // Zero means the folder is done; an error also just ends the listing.
        if (got <= 0) return false;
        pos_ = 0;
        end_ = static_cast<size_t>(got);
    }
}

bool DirSearchAt::next(DirEntry& entry) {
    // After detach, fd_ is invalid and these parked entries are all that remain.
    if (!pending_.empty()) {
        entry = std::move(pending_.front());
        pending_.pop_front();
        return true;
    }
    return fd_.valid() && readEntry(entry);
}

void DirSearchAt::detach() {
    if (!fd_.valid()) return;
    DirEntry entry;
    while (readEntry(entry)) pending_.push_back(std::move(entry));
    fd_ = UniqueFd();
    buffer_.reset();
    pos_ = end_ = 0;
}

bool DirSearchAt::readEntry(DirEntry& entry) {
    const char* found = nullptr;
    unsigned char type = DT_UNKNOWN;
    while (nextRaw(found, type)) {
        std::string_view name(found);
        if (name == "." || name == "..") continue;
        // The listing's DT_REG is trusted here, so size and time stay 0 and no stat is made.
        if (!details_ && type == DT_REG) {
            entry.name.assign(name);
            entry.attr = kAttrArchive;
            entry.size = 0;
            entry.dosTime = 0;
            entry.listedRegular = true;
            return true;
        }
        struct stat st {};
        if (!statEntry(found, type, st)) continue;
        entry.name.assign(name);
        bool folder = S_ISDIR(st.st_mode);
        entry.attr = folder ? kAttrDirectory : kAttrArchive;
        // Read-only follows the owner's write bit alone.
        if (!(st.st_mode & S_IWUSR)) entry.attr |= kAttrReadOnly;
        entry.size = folder ? 0 : static_cast<uint64_t>(st.st_size);
        entry.dosTime = packDosTime(st.st_mtime);
        entry.listedRegular = false;
        return true;
    }
    return false;
}

// Regular files and folders only; a link counts only when it names a regular file, so folder
// links are never entered and special files never opened.
bool DirSearchAt::statEntry(const char* name, unsigned char type, struct stat& st) {
    int fd = fd_.get();
    if (type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK) return false;
    if (type != DT_LNK) {
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        // A folder on another device is listed unless it is a mount of a kernel pseudo file
        // system.
        if (S_ISDIR(st.st_mode)) return !isPseudoMount(st.st_dev);
        if (!S_ISLNK(st.st_mode)) return S_ISREG(st.st_mode);
    }
    // Reached for a link, whether the listing or the lstat showed it; following it, only a regular
    // target counts, so a link to a folder is dropped.
    return ::fstatat(fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

bool DirSearchAt::isPseudoMount(dev_t entryDevice) {
    if (entryDevice == device_) return false;
    // The mount table is read once per search and reused for every later subfolder on another
    // device.
    if (!mounts_) mounts_ = readMountTable();
    for (const auto& mount : *mounts_) {
        if (mount.device == entryDevice && isPseudoFileSystem(mount.fsType)) return true;
    }
    return false;
}

}  // namespace velmora::platform
