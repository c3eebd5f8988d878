// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/privatemounts.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora::test {

// The lambda runs once per process, on the first call. Later calls, from any thread, only get its
// cached result: empty on success, else the reason.
bool privateMounts(std::string* why) {
    static const std::string failure = []() -> std::string {
        if (::geteuid() != 0) return "mounts need root";
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("no mount namespace of its own: ") + std::strerror(errno);
        // Nothing mounted here may reach the machine's own mounts.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("the mounts cannot be made private: ") + std::strerror(errno);
        // An empty reason means the namespace is in place.
        return {};
    }();
    if (why) *why = failure;
    return failure.empty();
}

// A bind mount ignores MS_RDONLY, so the path is first bound onto itself and then remounted
// read-only. If the second step fails, the bind is undone so the path is left as it was.
bool mountReadOnly(const std::filesystem::path& path, std::string* why) {
    if (!privateMounts(why)) return false;
    if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        if (why) *why = "cannot mount " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    if (::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        if (why) *why = "cannot make " + path.string() + " read-only: " + std::strerror(errno);
        unmount(path);
        return false;
    }
    return true;
}

// Failures of both calls are ignored, so a path with no mount on it is simply left alone.
void unmount(const std::filesystem::path& path) {
    // A file still open there keeps a plain unmount busy; it then goes once closed.
    if (::umount2(path.c_str(), 0) != 0) ::umount2(path.c_str(), MNT_DETACH);
}

}  // namespace velmora::test
