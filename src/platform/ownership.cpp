// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ownership.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files.h"

namespace velmora::platform {

void adoptFolderOwner(int fd, const std::filesystem::path& file) {
    // Only root can give a file away; for any other user the file keeps the owner it was created
    // with.
    if (::geteuid() != 0) return;
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) return;
    // The new file already has the running user and group, so a folder owned by that same pair
    // needs no change.
    if (dir.st_uid == ::geteuid() && dir.st_gid == ::getegid()) return;
    // Best effort: the file works either way. (A cast to void does not quiet the fortified
    // headers' unused-result warning.)
    if (::fchown(fd, dir.st_uid, dir.st_gid) != 0) return;
}

void adoptParentOwner(const std::filesystem::path& path) {
    if (::geteuid() != 0) return;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    struct stat dir {
    }, st{};
    // lstat and lchown act on the entry itself, so a link at path gets a new owner while the file
    // it points to keeps its own.
    if (::stat(folder.c_str(), &dir) != 0 || ::lstat(path.c_str(), &st) != 0) return;
    if (st.st_uid == dir.st_uid && st.st_gid == dir.st_gid) return;
    if (::lchown(path.c_str(), dir.st_uid, dir.st_gid) != 0) return;  // best effort, as above
}

void giveTreeOwnerOf(const std::filesystem::path& tree, const std::filesystem::path& model) {
    if (::geteuid() != 0) return;
    struct stat owner {};
    if (::stat(model.c_str(), &owner) != 0) return;
    if (owner.st_uid == ::geteuid() && owner.st_gid == ::getegid()) return;
    // The top of the tree gets its owner first; the iterator does not follow links to folders by
    // default, and the first failure stops the walk, leaving the remaining entries as they were.
    if (::lchown(tree.c_str(), owner.st_uid, owner.st_gid) != 0) return;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(tree, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (::lchown(it->path().c_str(), owner.st_uid, owner.st_gid) != 0) return;
    }
}

bool createFolder(const std::filesystem::path& folder, std::error_code& ec) {
    if (!std::filesystem::create_directory(folder, ec)) return false;
    adoptParentOwner(folder);
    return true;
}

bool createFolders(const std::filesystem::path& folder, std::error_code& ec) {
    ec.clear();
    // The missing folders from the top down, so that each takes its parent's owner.
    std::vector<std::filesystem::path> missing;
    std::filesystem::path at = folder.lexically_normal();
    // A trailing separator leaves an empty filename, as in "x/y/", so the walk starts from "x/y".
    if (!at.has_filename()) at = at.parent_path();
    // The walk goes upward and collects each folder that does not exist; for /a/b/c/d with /a/b
    // present, missing holds /a/b/c/d and then /a/b/c.
    while (!at.empty() && !std::filesystem::exists(at, ec)) {
        missing.push_back(at);
        // At a root, parent_path returns the path itself, so the break prevents an endless loop.
        if (at == at.parent_path()) break;
        at = at.parent_path();
    }
    // An error from exists only ends the collection; it is dropped so that creation reports its
    // own errors.
    ec.clear();
    bool made = false;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        made = createFolder(*it, ec);
        if (ec) return false;
    }
    // When nothing was missing the loop does not run, and the result is false with ec clear.
    return made;
}

std::optional<std::filesystem::path> updatableTarget(const std::filesystem::path& file,
                                                     const std::filesystem::path& prefixRoot) {
    struct stat link {};
    // A file that is not a link, or that cannot be examined with lstat, is returned unchanged.
    if (::lstat(file.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return file;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(file, ec);
    if (ec) return std::nullopt;
    const std::filesystem::path root = std::filesystem::canonical(prefixRoot, ec);
    if (ec) return std::nullopt;
    // Inside the prefix: the target's path begins with the root's components.
    auto [rootEnd, targetAt] =
        std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    // The comparison goes by whole components: with root /home/u/.wine, /home/u/.wine/user.reg
    // passes but /home/u/.wine2/user.reg does not, and a target equal to the root is refused.
    if (rootEnd != root.end() || targetAt == target.end()) return std::nullopt;
    struct stat t {
    }, r{};
    // canonical resolves every link, so this checks that the final entry is a regular file.
    if (::lstat(target.c_str(), &t) != 0 || !S_ISREG(t.st_mode)) return std::nullopt;
    // The target must have the same owner as the prefix root, so a file of another user inside the
    // prefix is refused.
    if (::stat(root.c_str(), &r) != 0 || t.st_uid != r.st_uid) return std::nullopt;
    return target;
}

std::optional<Identity> otherOwner(const std::filesystem::path& root) {
    struct stat st {};
    // A run that is not as root, or a prefix owned by root, gives nullopt.
    if (::geteuid() != 0 || ::stat(root.c_str(), &st) != 0 || st.st_uid == 0) return std::nullopt;
    return Identity{st.st_uid, st.st_gid};
}

Result<UserJobEnd> runAsUser(const Identity& who, const std::function<int(int toldFd)>& job) {
    int fds[2];
    // With O_CLOEXEC the pipe is not passed to programs the job starts with exec, so they cannot
    // hold the write end open and delay the parent's end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return fail(std::string("cannot make a pipe: ") + std::strerror(errno));
    // What this process has buffered must not be written a second time by the child.
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return fail(std::string("cannot start a process: ") + std::strerror(error));
    }
    if (child == 0) {
        ::close(fds[0]);
        // The supplementary groups and the group are changed while the process still has the right
        // to change them, before setresuid gives that up; the euid check confirms the switch took
        // effect.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(who.gid, who.gid, who.gid) != 0 ||
            ::setresuid(who.uid, who.uid, who.uid) != 0 || ::geteuid() != who.uid)
            ::_exit(127);
        // The job is the caller's: it ends with the caller (set after the switch, which
        // clears it).
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
        // The first byte says the child is the user now; what the job tells follows it.
        if (!writeAll(fds[1], "+", 1)) ::_exit(127);
        // Whatever the job writes to fds[1] follows the "+" marker.
        const int status = job(fds[1]);
        // _exit does not flush stdio buffers, so the job's buffered output is written here.
        std::fflush(nullptr);
        ::_exit(status);
    }
    ::close(fds[1]);
    std::string told;
    char buffer[4096];
    // The read continues until end of file, which arrives when the child, holding the last write
    // end, exits; interrupted reads are retried, and other errors stop reading.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        told.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    // Interrupted waits are retried until the child is reaped.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return fail(std::string("cannot wait: ") + std::strerror(errno));
    }
    // A child that failed to switch exits with 127 before writing "+", so an empty or unmarked
    // text means the identity was never taken on.
    if (told.empty() || told[0] != '+')
        return fail("cannot take on the identity of user " + std::to_string(who.uid));
    // A child killed by a signal is reported by that signal's name.
    if (!WIFEXITED(status)) {
        return fail("the process working as user " + std::to_string(who.uid) + " ended with " +
                    (WIFSIGNALED(status) ? std::string(strsignal(WTERMSIG(status)))
                                         : std::string("an unknown status")));
    }
    // The marker byte is stripped, and the job's own exit status is returned even when it is not
    // zero.
    return UserJobEnd{WEXITSTATUS(status), told.substr(1)};
}

}  // namespace velmora::platform
