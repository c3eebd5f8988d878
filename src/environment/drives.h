// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drives of the prefix: the letters present in dosdevices/, in alphabetical order.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "environment/prefix.h"

namespace velmora::platform {

// The letters ('a'..'z') with an entry "x:" in dosdevices/ (a link, or a folder), in order.
// Device entries ("x::") and anything else are ignored.
std::vector<char> driveLetters(const Prefix& prefix);

// The host folder a drive letter (either case) reaches, with symbolic links resolved as far
// as they exist; a dangling drive gives the path its link names. nullopt when not mapped.
std::optional<std::filesystem::path> driveTarget(const Prefix& prefix, char letter);

// The lower-case letter of a root text "C:\", "C:/" or "C:"; nullopt for any other text.
std::optional<char> driveLetterOfRoot(std::string_view root);

// As GetLogicalDriveStrings fills its buffer: "A:\", NUL, "C:\", NUL, ..., NUL. Empty when
// the prefix has no drive.
std::string logicalDriveStrings(const Prefix& prefix);

// GetDriveType codes.
enum DriveTypeCode : unsigned {
    kDriveUnknown = 0,
    kDriveNoRootDir = 1,
    kDriveRemovable = 2,
    kDriveFixed = 3,
    kDriveRemote = 4,
    kDriveCdrom = 5,
    kDriveRamdisk = 6,
};

// Type of a root text ("C:\"): from the mount that holds the drive's target.
unsigned driveType(const Prefix& prefix, std::string_view root);

// Volume label of the mount holding the drive's target, from /dev/disk/by-label/. nullopt
// when the drive does not exist (the call fails); an empty text when it has no label.
std::optional<std::string> volumeLabel(const Prefix& prefix, std::string_view root);

}  // namespace velmora::platform
