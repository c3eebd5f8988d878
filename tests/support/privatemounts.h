// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mounts of the test's own: the first call moves the calling thread into a mount namespace of
// its own, whose mounts nobody else sees and which goes with the process however it ends.
// Threads and programs the thread starts afterwards share it. Needs root (CAP_SYS_ADMIN).

#include <filesystem>
#include <string>

namespace velmora::test {

// True once the calling thread has mounts of its own; else false, with the reason in *why.
bool privateMounts(std::string* why = nullptr);

// Mounts `path` (a file or a folder) read-only onto itself, in the private mounts: neither
// root nor anyone else can change, add, remove or rename anything there until unmounted.
bool mountReadOnly(const std::filesystem::path& path, std::string* why = nullptr);
// Undoes a mount made at `path`.
void unmount(const std::filesystem::path& path);

}  // namespace velmora::test
