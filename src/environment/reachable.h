// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a folder of the prefix can be reached at all: a drive whose link loops or points
// nowhere would otherwise scan as an empty drive.

#include <optional>
#include <string>

#include "environment/prefix.h"

namespace velmora::platform {

// Why the folder `winPath` ("D:\") cannot be opened; nullopt when it can.
std::optional<std::string> unreachableFolder(const Prefix& prefix, const std::string& winPath);

}  // namespace velmora::platform
