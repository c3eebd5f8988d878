#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/mountinfo.h"

namespace velmora::platform {

namespace {

uint32_t packDos(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                 unsigned second) {
    uint32_t date = ((year - 1980) << 9) | (month << 5) | day;
    uint32_t clock = (hour << 11) | (minute << 5) | (second / 2);
    return (date << 16) | clock;
}

}  // namespace

uint32_t packDosTime(std::time_t time) {
    std::tm t{};
    if (!::localtime_r(&time, &t) || t.tm_year < 80) return packDos(1980, 1, 1, 0, 0, 0);
    if (t.tm_year > 207) return packDos(2107, 12, 31, 23, 59, 58);
    // A leap second (tm_sec 60) stays within the field as 30.
    return packDos(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

struct DirSearch::Impl {
    DIR* dir = nullptr;
    dev_t device = 0;
    // Read on the first subfolder that lies on another device, which is rare in a walk.
    std::optional<std::vector<MountEntry>> mounts;

    bool isPseudoMount(dev_t entryDevice) {
        if (entryDevice == device) return false;
        if (!mounts) mounts = readMountTable();
        for (const auto& mount : *mounts) {
            if (mount.device == entryDevice && isPseudoFileSystem(mount.fsType)) return true;
        }
        return false;
    }

    // Stats one entry as the listing needs it; false when it is not listed.
    bool statEntry(const dirent& entry, struct stat& st) {
        int fd = ::dirfd(dir);
        switch (entry.d_type) {
            case DT_FIFO:
            case DT_SOCK:
            case DT_CHR:
            case DT_BLK:
                return false;
            case DT_LNK:  // a link counts only when it names a regular file
                return ::fstatat(fd, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
            default:
                break;
        }
        if (::fstatat(fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (S_ISLNK(st.st_mode))
            return ::fstatat(fd, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        if (S_ISDIR(st.st_mode)) return !isPseudoMount(st.st_dev);
        return S_ISREG(st.st_mode);
    }
};

DirSearch::DirSearch(const std::filesystem::path& hostFolder) : impl_(new Impl) {
    int fd = ::open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(impl_->dir = ::fdopendir(fd))) {
        ::close(fd);
        return;
    }
    impl_->device = st.st_dev;
}

DirSearch::~DirSearch() {
    if (impl_->dir) ::closedir(impl_->dir);
    delete impl_;
}

bool DirSearch::next(DirEntry& entry) {
    if (!impl_->dir) return false;
    while (const dirent* found = ::readdir(impl_->dir)) {
        std::string_view name(found->d_name);
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (!impl_->statEntry(*found, st)) continue;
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

}  // namespace velmora::platform
