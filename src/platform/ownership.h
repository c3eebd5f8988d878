#pragma once
// Runs as root on a user's prefix: what Velmora creates there stays the user's, and links
// planted in place of the files it changes are not followed out of the prefix.

#include <filesystem>
#include <optional>

namespace velmora::platform {

// Gives the newly created file open on `fd` the owner and group of the folder it was made
// in, when that is another user than the one running (only root can; for others this does
// nothing). A run as root must leave no lock, log or INI file that the prefix's owner can no
// longer change.
void adoptFolderOwner(int fd, const std::filesystem::path& file);

// Where new content of the registry or INI file `file` is to go: `file` itself, or when it
// is a symbolic link, its target when that is a regular file inside `prefixRoot` with the
// prefix's owner. nullopt when the link must not be followed: the file is then left as it is.
std::optional<std::filesystem::path> updatableTarget(const std::filesystem::path& file,
                                                     const std::filesystem::path& prefixRoot);

}  // namespace velmora::platform
