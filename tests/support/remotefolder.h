// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A network file system of the test's own: a folder served by OpenSSH's sftp-server and
// mounted through sshfs, the two joined by pipes, so there is no network, account or key. The
// mount is of type fuse.sshfs, as a share mounted from another machine is.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "support/tempfolder.h"

namespace velmora::test {

class RemoteFolder {
  public:
    RemoteFolder() = default;
    ~RemoteFolder();
    RemoteFolder(const RemoteFolder&) = delete;
    RemoteFolder& operator=(const RemoteFolder&) = delete;

    // Serves a new empty folder and mounts it; false, with the reason, when sshfs, the
    // sftp-server or FUSE is missing or the mount failed.
    bool start(std::string& why);
    // Where the served folder is mounted.
    const std::filesystem::path& path() const { return mountPoint_; }

  private:
    TempFolder folder_{"velmora-remote"};
    std::filesystem::path mountPoint_;
    pid_t server_ = -1;
    pid_t client_ = -1;
    bool mounted_ = false;
};

}  // namespace velmora::test
