// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>

#include <ctime>

#include "platform/dirsearchat.h"
#include "platform/files.h"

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

// A search by full path is a search relative to the working folder: one set of listing
// rules serves both.
struct DirSearch::Impl {
    explicit Impl(const std::filesystem::path& hostFolder)
        : search(AT_FDCWD, hostFolder.string(), true) {}
    DirSearchAt search;
};

DirSearch::DirSearch(const std::filesystem::path& hostFolder) : impl_(new Impl(hostFolder)) {}

DirSearch::~DirSearch() {
    delete impl_;
}

bool DirSearch::next(DirEntry& entry) {
    return impl_->search.next(entry);
}

}  // namespace velmora::platform
