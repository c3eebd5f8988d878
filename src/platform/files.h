// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files and folders of the host: owned descriptors, full reads and writes, locks, folder
// listings and the removal of a tree.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace velmora::platform {

// Windows attribute bits.
enum FileAttr : uint32_t {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrVolumeLabel = 0x08,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
    kAttrNormal = 0x80,
};

// An owned file descriptor.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();

  private:
    int fd_ = -1;
};

// A time as a packed DOS date (high word) and time (low word) in local time. DOS dates cover
// 1980 to 2107: earlier times give 1980-01-01 00:00:00, later ones 2107-12-31 23:59:58.
uint32_t packDosTime(std::time_t time);

struct DirEntry {
    std::string name;
    // kAttrDirectory for a folder, kAttrArchive for a file (as Windows shows an ordinary
    // file); kAttrReadOnly when the owner can't write.
    uint32_t attr = 0;
    uint64_t size = 0;
    uint32_t dosTime = 0;  // last write, packed DOS date (high word) and time, local time
    // The listing itself showed a regular file, not a link: see openListedFileAt.
    bool listedRegular = false;
};

// One directory search over a host folder, in the order the file system lists it. Lists
// regular files and folders only: FIFOs, sockets, devices, links to folders (never entered,
// so no loops) and mount points of kernel pseudo file systems are left out; a link to a
// regular file is a file. "." and ".." are not listed. A folder that cannot be listed
// yields no entry.
class DirSearch {
  public:
    explicit DirSearch(const std::filesystem::path& hostFolder);
    ~DirSearch();
    DirSearch(const DirSearch&) = delete;
    DirSearch& operator=(const DirSearch&) = delete;

    bool next(DirEntry& entry);

  private:
    struct Impl;
    Impl* impl_;
};

// Opens a file for reading as the scanner does (O_RDONLY | O_NONBLOCK | O_NOCTTY); a file
// that is not regular after fstat counts as one that cannot be opened (invalid result).
UniqueFd openHostForRead(const std::filesystem::path& host);
// The same for a name in an open folder: no path to resolve again for each file.
UniqueFd openAtForRead(int folder, const std::string& name);
// A name its folder's listing showed as a regular file (DirEntry::listedRegular): opened
// without following a link and without the fstat, which costs a system call for every file
// of a scan. Whatever may have taken the name since cannot do harm: a link is not opened
// (invalid result, and the caller goes the careful way), a FIFO opens without waiting and
// reads as empty, a socket does not open, and a device node takes root to be made.
UniqueFd openListedFileAt(int folder, const std::string& name);

// read and write until `length` bytes are through, going on after a signal. readFull gives
// the bytes read (fewer at the end of the file or on an error); writeAll whether all went.
size_t readFull(int fd, void* out, size_t length);
bool writeAll(int fd, const void* data, size_t length);
// An advisory lock (flock) on an open file, shared or exclusive, waiting for it; released
// when the descriptor closes. False when the file system offers none.
bool lockDescriptor(int fd, bool exclusive);
// Whether `fd` is still the file the path names (not replaced or removed since opening).
bool stillNamedBy(int fd, const std::filesystem::path& host);

// Removes a folder and everything below it, never following links; a link is removed itself;
// folders the owner may not write or enter are given those permissions first. True when gone.
bool removeHostTree(const std::filesystem::path& host);

}  // namespace velmora::platform
