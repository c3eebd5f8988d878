#include "platform/dirsearchat.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace velmora::platform {

DirSearchAt::DirSearchAt(int parentFd, const std::string& name, bool followLink, bool details)
    : details_(details) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    int fd = ::openat(parentFd, name.c_str(), flags);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(dir_ = ::fdopendir(fd))) {
        ::close(fd);
        return;
    }
    opened_ = true;
    device_ = st.st_dev;
    inode_ = st.st_ino;
}

DirSearchAt::~DirSearchAt() {
    if (dir_) ::closedir(dir_);
}

int DirSearchAt::fd() const {
    return dir_ ? ::dirfd(dir_) : -1;
}

bool DirSearchAt::next(DirEntry& entry) {
    if (!pending_.empty()) {
        entry = std::move(pending_.front());
        pending_.pop_front();
        return true;
    }
    return dir_ && readEntry(entry);
}

void DirSearchAt::detach() {
    if (!dir_) return;
    DirEntry entry;
    while (readEntry(entry)) pending_.push_back(std::move(entry));
    ::closedir(dir_);
    dir_ = nullptr;
}

bool DirSearchAt::readEntry(DirEntry& entry) {
    while (const dirent* found = ::readdir(dir_)) {
        std::string_view name(found->d_name);
        if (name == "." || name == "..") continue;
        if (!details_ && found->d_type == DT_REG) {
            entry.name.assign(name);
            entry.attr = kAttrArchive;
            entry.size = 0;
            entry.dosTime = 0;
            return true;
        }
        struct stat st {};
        if (!statEntry(found->d_name, found->d_type, st)) continue;
        entry.name.assign(name);
        bool folder = S_ISDIR(st.st_mode);
        entry.attr = folder ? kAttrDirectory : kAttrArchive;
        if (!(st.st_mode & S_IWUSR)) entry.attr |= kAttrReadOnly;
        entry.size = folder ? 0 : static_cast<uint64_t>(st.st_size);
        entry.dosTime = packDosTime(st.st_mtime);
        return true;
    }
    return false;
}

// Regular files and folders only; a link counts only when it names a regular file, so folder
// links are never entered and special files never opened.
bool DirSearchAt::statEntry(const char* name, unsigned char type, struct stat& st) {
    int fd = ::dirfd(dir_);
    if (type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK) return false;
    if (type != DT_LNK) {
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (S_ISDIR(st.st_mode)) return !isPseudoMount(st.st_dev);
        if (!S_ISLNK(st.st_mode)) return S_ISREG(st.st_mode);
    }
    return ::fstatat(fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

bool DirSearchAt::isPseudoMount(dev_t entryDevice) {
    if (entryDevice == device_) return false;
    if (!mounts_) mounts_ = readMountTable();
    for (const auto& mount : *mounts_) {
        if (mount.device == entryDevice && isPseudoFileSystem(mount.fsType)) return true;
    }
    return false;
}

}  // namespace velmora::platform
