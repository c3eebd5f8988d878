// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File calls of the cleaner that never reach through a symbolic link: a link is a file of its
// own, and clearing, testing or renaming it leaves whatever it points to as it was.

#include <string_view>

#include "environment/prefix.h"

namespace velmora::platform {

// True when the name is taken by anything at all (a dangling link too); false when nothing
// is there or the path cannot be named.
bool nameTaken(const Prefix& prefix, std::string_view winPath);
// True when nothing at all is under the name (the path itself can be named).
bool nameFree(const Prefix& prefix, std::string_view winPath);

// A file as the cleaner sees it: a regular file, or a link that does not lead to a folder
// (the link itself). Folders, links to folders, FIFOs, sockets and devices are not.
bool isFileEntry(const Prefix& prefix, std::string_view winPath);

// Clears the read-only, hidden and system attributes and keeps every other bit. A link has
// no attributes of its own and stays as it is; so does its target. False when the name
// exists but could not be changed.
bool clearFileAttributes(const Prefix& prefix, std::string_view winPath);

}  // namespace velmora::platform
