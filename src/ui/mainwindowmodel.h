// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main window shows, kept in the core so that quiet runs and tests can drive it.

#include <string>
#include <vector>

namespace velmora {

struct DriveRow {
    std::string text;  // root text, a blank and the volume label
    bool ticked = false;
};

struct MainWindowModel {
    std::vector<DriveRow> drivescanlist;  // row i is drive i of the drive list
    bool scannormal = false;
    bool scanremove = false;
    bool scannet = false;
    bool visible = false;
    bool enabled = true;
    // The status line: its text and whether the busy light is lit.
    std::string statustext = "status";
    bool busy = false;
};

}  // namespace velmora
