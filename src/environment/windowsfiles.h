// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files and folders of the prefix by Windows path: the calls the scanner and cleaner make.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "environment/prefix.h"
#include "platform/files.h"

namespace velmora::platform {

// Opens a file for reading as the scanner does (O_RDONLY | O_NONBLOCK | O_NOCTTY); a file
// that is not regular after fstat counts as one that cannot be opened (invalid result).
UniqueFd openForRead(const Prefix& prefix, std::string_view winPath);
// True for a regular file (also through a link); false for a folder, a missing name and
// anything that is not a file here (FIFO, socket, device).
bool fileExists(const Prefix& prefix, std::string_view winPath);

// GetFileAttributes / SetFileAttributes. Read-only is the owner's missing write
// permission; hidden and system read as clear and setting them changes nothing.
std::optional<uint32_t> getAttributes(const Prefix& prefix, std::string_view winPath);
bool setAttributes(const Prefix& prefix, std::string_view winPath, uint32_t attr);

// DeleteFile: removes a file (a symbolic link itself, never its target); not a folder, and
// never a file of the host's Wine installation (EACCES).
bool deleteFile(const Prefix& prefix, std::string_view winPath);
// MoveFile: fails when the target exists. A file (or a link, as a link) moves to another
// drive's file system by copy and removal, as MoveFile moves files across volumes. Nothing
// moves out of or into the host's Wine installation (EACCES).
bool moveFile(const Prefix& prefix, std::string_view from, std::string_view to);

// GetBinaryType: true for an executable the system recognises ("MZ" or ELF).
bool isBinaryExecutable(const Prefix& prefix, std::string_view winPath);

// The temporary folder "C:\windows\temp\" (created when missing).
std::string tempFolder(const Prefix& prefix);

// GetTempFileName: creates, exclusively, a new empty file in winFolder named `prefix3` (up
// to three characters), four hexadecimal digits and ".TMP"; a name that exists is never
// used. Returns its Windows path.
std::optional<std::string> createTempFile(const Prefix& prefix, std::string_view winFolder,
                                          std::string_view prefix3);
// The same for a new folder with a name of the caller's choosing; fails when it exists.
bool createFolderExclusive(const Prefix& prefix, std::string_view winPath);
// Removes a folder and everything below it, never following links. True when gone; a
// drive root is never removed.
bool removeTree(const Prefix& prefix, std::string_view winPath);
}  // namespace velmora::platform
