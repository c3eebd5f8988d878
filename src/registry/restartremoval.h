// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Removal of a file when Windows next starts, kept where each Windows family looks for it;
// Wine carries out both when the prefix restarts.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "registry/registry.h"

namespace velmora::platform {

// 95/98/ME: adds the line device + "=" + path as the last entry of the [rename] section of
// the wininit.ini at `wininit` (host path), adding the section at the end when there is
// none and creating the file when missing. Every other byte stays; the file is replaced
// through a new file. False when it cannot be read or written, or the line could not be
// one line.
bool addWininitRename(const std::filesystem::path& wininit, std::string_view device,
                      std::string_view winPath);

// The text of a wininit.ini after addWininitRename (an empty text: a missing file); nullopt
// when the line could not be one line.
std::optional<std::string> withWininitRename(std::string_view text, std::string_view device,
                                             std::string_view winPath);

// NT: appends "\??\" + winPath and an empty target (delete) to the REG_MULTI_SZ value
// PendingFileRenameOperations of HKLM\System\CurrentControlSet\Control\Session Manager, as
// MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT and no new name does. A value of another type
// is left alone (IoError).
RegStatus addPendingDelete(Registry& registry, std::string_view winPath);
// What PendingFileRenameOperations holds after addPendingDelete, from what it holds now.
std::optional<RegValue> withPendingDelete(const std::optional<RegValue>& now,
                                          std::string_view winPath);

}  // namespace velmora::platform
