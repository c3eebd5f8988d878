// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/remotefolder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/mountinfo.h"
#include "support/privatemounts.h"

// The environment the spawned programs inherit, so they search the same PATH as the tests.
extern char** environ;

namespace fs = std::filesystem;

namespace velmora::test {

namespace {

// Where Linux distributions keep OpenSSH's sftp-server.
fs::path sftpServer() {
    // The first of these that is executable is used.
    for (const char* path : {"/usr/lib/openssh/sftp-server", "/usr/libexec/openssh/sftp-server",
                             "/usr/lib/ssh/sftp-server", "/usr/libexec/sftp-server"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    return {};
}

// Starts `argv` with standard input and output on the given descriptors, standard error
// thrown away; -1 when it could not be started.
pid_t spawn(const std::vector<std::string>& args, int in, int out) {
    // A null-ended argv made from the strings' own buffers, which must stay alive until the spawn
    // returns.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 drops O_CLOEXEC on the targets, so the pipe ends, opened with O_CLOEXEC, survive into
    // the child only as its standard input and output.
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp searches PATH, so "sshfs" and "fusermount3" need no full path.
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Only a fuse.sshfs entry at exactly this point counts, so the bare folder before mounting does
// not.
bool isSshfsMount(const fs::path& point) {
    for (const auto& mount : platform::readMountTable()) {
        if (mount.mountPoint == point.string() && mount.fsType == "fuse.sshfs") return true;
    }
    return false;
}

// Sets pid to -1 so a second call, as from the destructor after a failed start, does nothing.
void stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace

// Checks for sftp-server and /dev/fuse first, so a missing package gives a reason instead of a
// failed mount.
bool RemoteFolder::start(std::string& why) {
    const fs::path server = sftpServer();
    if (server.empty()) {
        why = "no sftp-server (package openssh-sftp-server): no network drive can be made";
        return false;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        why = "no usable /dev/fuse: no network drive can be made";
        return false;
    }
    // As root the mount is among the test's own, so that a test that dies leaves none behind.
    if (::geteuid() == 0 && !privateMounts(&why)) return false;
    const fs::path served = folder_.path() / "served";
    mountPoint_ = folder_.path() / "mounted";
    fs::create_directories(served);
    fs::create_directories(mountPoint_);
    // The two pipes join sftp-server and sshfs directly: sshfs's output reaches the server's input
    // and the server's answers reach sshfs. No ssh connection or network is involved.
    int toServer[2], toClient[2];
    if (::pipe2(toServer, O_CLOEXEC) != 0 || ::pipe2(toClient, O_CLOEXEC) != 0) {
        why = "no pipe";
        return false;
    }
    server_ = spawn({server.string()}, toServer[0], toClient[1]);
    // With -o passive, sshfs speaks SFTP on its own standard input and output instead of starting
    // ssh. With -f it stays in the foreground, so client_ is the process that holds the mount.
    client_ = spawn({"sshfs", "-f", "-o", "passive", ":" + served.string(), mountPoint_.string()},
                    toClient[0], toServer[1]);
    // The parent keeps no end, so when one side exits the other reads end of file.
    for (const int fd : {toServer[0], toServer[1], toClient[0], toClient[1]}) ::close(fd);
    if (server_ < 0 || client_ < 0) {
        why = "cannot start sshfs (package sshfs): no network drive can be made";
        return false;
    }
    // sshfs mounts once the server answered; the bound only ends a mount that never comes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Checks the mount table every 20 ms. sshfs exiting before the mount shows up means it failed.
    while (!isSshfsMount(mountPoint_)) {
        int status = 0;
        if (::waitpid(client_, &status, WNOHANG) == client_) {
            client_ = -1;
            why = "sshfs could not mount " + mountPoint_.string();
            return false;
        }
        if (std::chrono::steady_clock::now() > end) {
            why = "sshfs did not mount " + mountPoint_.string();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Only from here does the destructor have a mount to undo.
    mounted_ = true;
    return true;
}

RemoteFolder::~RemoteFolder() {
    // As root, the lazy detach works on the private mounts. Otherwise the user's FUSE mount is
    // detached through fusermount3 -u -z.
    if (mounted_ && ::umount2(mountPoint_.c_str(), MNT_DETACH) != 0) {
        // Not root: the mount is the user's own, through FUSE's helper.
        const pid_t helper =
            spawn({"fusermount3", "-u", "-z", mountPoint_.string()}, STDIN_FILENO, STDOUT_FILENO);
        if (helper > 0) ::waitpid(helper, nullptr, 0);
    }
    // sshfs is stopped before sftp-server. Either may already be -1 after a failed start.
    stop(client_);
    stop(server_);
}

}  // namespace velmora::test
