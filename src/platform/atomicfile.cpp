// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/atomicfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "platform/files.h"
#include "platform/ownership.h"

namespace velmora::platform {

namespace {

constexpr int kTempNameTries = 100;

std::string randomSuffix() {
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
        // Only before the entropy pool is ready; O_EXCL keeps a guessed name harmless.
        struct timespec ts {};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        uint64_t mix = uint64_t(ts.tv_nsec) ^ (uint64_t(ts.tv_sec) << 20) ^ uint64_t(getpid());
        for (auto& b : bytes) b = static_cast<unsigned char>(mix >>= 7);
    }
    std::string s;
    char hex[3];
    for (auto b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        s += hex;
    }
    return s;
}

// A new file beside `file`, created exclusively: a name that exists is never reused.
int createTemp(const std::filesystem::path& file, std::filesystem::path& temp) {
    for (int i = 0; i < kTempNameTries; ++i) {
        temp =
            file.parent_path() / ("." + file.filename().string() + "." + randomSuffix() + ".tmp");
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: the rename is done either way
    ::close(fd);
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& file, std::string_view data) {
    return writeFileAtomically(file, [&](const ChunkSink& put) { return put(data); });
}

bool writeFileAtomically(const std::filesystem::path& file,
                         const std::function<bool(const ChunkSink&)>& produce) {
    std::filesystem::path temp;
    int fd = createTemp(file, temp);
    if (fd < 0) return false;
    // Small pieces are gathered into whole buffers; large ones go to the file as they are.
    constexpr size_t kBuffer = 1 << 16;
    std::string buffer;
    const ChunkSink put = [&](std::string_view piece) {
        if (buffer.size() + piece.size() <= kBuffer) {
            buffer.append(piece);
            return true;
        }
        if (!buffer.empty() && !writeAll(fd, buffer.data(), buffer.size())) return false;
        buffer.clear();
        if (piece.size() >= kBuffer) return writeAll(fd, piece.data(), piece.size());
        buffer.append(piece);
        return true;
    };
    struct stat old {};
    bool ok = produce(put) && (buffer.empty() || writeAll(fd, buffer.data(), buffer.size()));
    // A new file gets 0666 less the umask from open; a replaced one keeps its bits, and its
    // owner where we may give it (run as root on a user's prefix, the files stay the user's).
    // A link is replaced like a missing file: what it points to lends nothing.
    if (ok && ::lstat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, -1, old.st_gid) != 0) {
                // best effort: the group alone, else neither
            }
        }
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    } else if (ok) {
        adoptFolderOwner(fd, file);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    syncFolder(file.parent_path());
    return true;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string data;
    data.reserve(size_t(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        data.append(buf, size_t(n));
    }
    ::close(fd);
    return data;
}

FileLock::FileLock(const std::filesystem::path& file) {
    std::filesystem::path lockFile = file;
    lockFile += ".lock";
    // A lock needs no write access: a lock file that another user's run left stays usable.
    fd_ = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0 && errno == ENOENT) {
        fd_ = ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd_ >= 0) adoptFolderOwner(fd_, lockFile);
        if (fd_ < 0 && errno == EEXIST)
            fd_ = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace velmora::platform
