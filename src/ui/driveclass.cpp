#include "ui/driveclass.h"

#include <cctype>

#include "components/drivelist.h"

namespace velmora {

bool rowIsDrive(const DriveRow& row, const std::string& root) {
    if (row.text.size() < 2 || root.empty() || row.text[1] != ':') return false;
    return std::toupper(static_cast<unsigned char>(row.text[0])) ==
           std::toupper(static_cast<unsigned char>(root[0]));
}

void applyDriveClass(std::vector<DriveRow>& rows, TDriveList& drives, uint8_t type, bool tick) {
    for (int i = 0; i < drives.DriveCount(); ++i) {
        if (drives.DriveType(i) != type) continue;
        const std::string root = drives.DriveName(i);
        for (DriveRow& row : rows) {
            if (rowIsDrive(row, root)) row.ticked = tick;
        }
    }
}

}  // namespace velmora
