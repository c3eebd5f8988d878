// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows paths ("C:\a\b") to host paths and back, through the prefix's dosdevices links.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "environment/prefix.h"

namespace velmora::platform {

// "X:\a\b", "X:\" or "X:" (either slash, any letter case) to the host path: the target of
// dosdevices/x: joined with a/b. A component that does not exist exactly is looked up
// ignoring case; a component found in no case is kept as written (so new files can be
// named). nullopt when the text is not an absolute drive path or the drive is not mapped.
std::optional<std::filesystem::path> hostPath(const Prefix& prefix, std::string_view winPath);

// A host path to the Windows path of the drive whose target is its longest prefix
// ("C:\a\b"; a drive root gives "C:\"). nullopt when no drive reaches it or a component
// holds a backslash, which a Windows path cannot say.
std::optional<std::string> windowsPath(const Prefix& prefix, const std::filesystem::path& host);

// The folder part of a Windows path with its trailing backslash ("C:\a\b.exe" -> "C:\a\"),
// and the name part after the last backslash.
std::string folderPart(std::string_view winPath);
std::string namePart(std::string_view winPath);

}  // namespace velmora::platform
