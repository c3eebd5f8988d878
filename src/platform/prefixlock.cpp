// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/prefixlock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

#include "platform/ownership.h"

namespace velmora::platform {

namespace fs = std::filesystem;

namespace {

// Maps Exclusive to LOCK_EX and Shared to LOCK_SH; callers add LOCK_NB themselves when they must
// not wait.
int flockOperation(PrefixLock::Kind kind) {
    return kind == PrefixLock::Kind::Exclusive ? LOCK_EX : LOCK_SH;
}

}  // namespace

Result<PrefixLock> PrefixLock::open(const fs::path& folder, const std::string& name,
                                    Access access) {
    fs::path file = folder / name;
    UniqueFd fd;
    switch (access) {
        case Access::Read:
            // Read tries the existing file first, so a file another user made can be opened
            // read-only without ever needing to create it.
            fd = UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
            if (!fd.valid() && errno == ENOENT) {
                // Creation happens only on ENOENT, and O_EXCL makes this call the file's maker.
                // adoptFolderOwner therefore runs only on a file this call created, and never
                // changes an existing file's owner.
                fd = UniqueFd(::open(file.c_str(),
                                     O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
                if (fd.valid()) adoptFolderOwner(fd.get(), file);
            }
            break;
        case Access::ReadWrite:
            // ReadWrite opens or creates in one call and leaves ownership alone.
            fd = UniqueFd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
            break;
    }
    // Either access mode's failure ends here, with the path and the strerror text, e.g. "cannot
    // open <folder>/<name>: Permission denied".
    if (!fd.valid()) return fail("cannot open " + file.string() + ": " + std::strerror(errno));
    return PrefixLock(std::move(fd), std::move(file));
}

std::optional<PrefixLock> PrefixLock::openHeld(const fs::path& folder, const std::string& name) {
    fs::path file = folder / name;
    // There is no O_CREAT here: a missing file means nobody holds the lock, so the result is
    // nullopt and no file is left behind.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    // A shared lock is refused only while another holds it exclusively; when it is given, it
    // goes again with the descriptor.
    if (!fd.valid() || ::flock(fd.get(), LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK)
        return std::nullopt;
    return PrefixLock(std::move(fd), std::move(file));
}

bool PrefixLock::tryLock(Kind kind) {
    // With LOCK_NB this returns false instead of blocking. On a descriptor that already holds a
    // lock, flock converts it to the requested kind.
    return ::flock(fd_.get(), flockOperation(kind) | LOCK_NB) == 0;
}

Status PrefixLock::wait(Kind kind) {
    // A blocking flock that a signal interrupts (EINTR) is simply retried; any other error becomes
    // a Failure naming the file.
    while (::flock(fd_.get(), flockOperation(kind)) != 0) {
        if (errno != EINTR)
            return fail("cannot lock " + file_.string() + ": " + std::strerror(errno));
    }
    return {};
}

}  // namespace velmora::platform
