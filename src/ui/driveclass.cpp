// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/driveclass.h"

#include <cctype>

#include "components/drivelist.h"

namespace velmora {

// Matches drive rows to drives by letter and applies a class box's tick to them. rowIsDrive
// compares only the first letter of the root, ignoring case, with a row whose second character is
// a colon.
bool rowIsDrive(const DriveRow& row, const std::string& root) {
    if (row.text.size() < 2 || root.empty() || row.text[1] != ':') return false;
    return std::toupper(static_cast<unsigned char>(row.text[0])) ==
           std::toupper(static_cast<unsigned char>(root[0]));
}

std::string driveRowText(TDriveList& drives, int index, const std::string& label) {
    std::string text = drives.DriveName(index) + " " + label;
    if (drives.ReachesHostRoot(index)) text += label.empty() ? "(host)" : " (host)";
    return text;
}

void applyDriveClass(std::vector<DriveRow>& rows, TDriveList& drives, uint8_t type, bool tick) {
    // Sparing applies only to ticking: unticking the fixed drives also unticks the host-root
    // drive.
    const bool spareHostRoot = tick && type == kFixedDrive && drives.PrefixMadeByVelmora();
    for (int i = 0; i < drives.DriveCount(); ++i) {
        if (drives.DriveType(i) != type) continue;
        if (spareHostRoot && drives.ReachesHostRoot(i)) continue;
        const std::string root = drives.DriveName(i);
        for (DriveRow& row : rows) {
            if (rowIsDrive(row, root)) row.ticked = tick;
        }
    }
}

}  // namespace velmora
