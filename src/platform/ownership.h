// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs as root on a user's prefix: what Velmora creates there stays the user's, and links
// planted in place of the files it changes are not followed out of the prefix.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "platform/result.h"

namespace velmora::platform {

// Gives the newly created file open on `fd` the owner and group of the folder it was made
// in, when that is another user than the one running (only root can; for others this does
// nothing). A run as root must leave no lock, log or INI file that the prefix's owner can no
// longer change.
void adoptFolderOwner(int fd, const std::filesystem::path& file);

// The same for a folder or file made by path (a link itself, never its target): it takes
// its folder's owner and group when a run as root made it for another user.
void adoptParentOwner(const std::filesystem::path& path);

// Gives every entry of the tree at `tree` (links themselves) the owner and group of
// `model`, when running as root and they differ. A prefix made by root for a user is the
// user's.
void giveTreeOwnerOf(const std::filesystem::path& tree, const std::filesystem::path& model);

// std::filesystem::create_directories / create_directory, where each folder made takes the
// owner of the folder it was made in (see adoptParentOwner). True when the last folder was
// made; false with `ec` clear when it was there.
bool createFolders(const std::filesystem::path& folder, std::error_code& ec);
bool createFolder(const std::filesystem::path& folder, std::error_code& ec);

// Where new content of the registry or INI file `file` is to go: `file` itself, or when it
// is a symbolic link, its target when that is a regular file inside `prefixRoot` with the
// prefix's owner. nullopt when the link must not be followed: the file is then left as it is.
std::optional<std::filesystem::path> updatableTarget(const std::filesystem::path& file,
                                                     const std::filesystem::path& prefixRoot);

// A user and group to work as.
struct Identity {
    uid_t uid = 0;
    gid_t gid = 0;
};

// The owner of the prefix at `root` when this process runs as root and another user owns it:
// work on that prefix is then done as its owner (see runAsUser), so that nothing a user
// placed there (a link, a folder) can lead root's writes or reads anywhere that user could
// not go. nullopt when the work is this process's own.
std::optional<Identity> otherOwner(const std::filesystem::path& root);

// What a job run as another user ended with: its exit status, and what it wrote to the
// descriptor it was given.
struct UserJobEnd {
    int status = 0;
    std::string told;
};

// Runs `job` in a child process that has taken on `who` (user, group, no supplementary
// groups) for good, and waits for it. The job tells its caller what it must through the
// descriptor it is given; standard output and error are shared. Fails when the child could
// not be started or take on the identity, or did not end by itself.
Result<UserJobEnd> runAsUser(const Identity& who, const std::function<int(int toldFd)>& job);

}  // namespace velmora::platform
