// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drive-class rule of the main window: a class box ticks or unticks the rows of every
// drive of its type at the moment it changes.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/mainwindowmodel.h"

namespace velmora {

class TDriveList;

// Drive types the three boxes stand for.
inline constexpr uint8_t kFixedDrive = 3;      // scannormal
inline constexpr uint8_t kRemovableDrive = 2;  // scanremove
inline constexpr uint8_t kNetworkDrive = 4;    // scannet

// Whether the row is the row of the drive with root text `root` ("C:\"): its text begins
// with the same letter (either case) and a colon.
bool rowIsDrive(const DriveRow& row, const std::string& root);

// The text of drive `index`'s row: its root, a blank and its volume label, and a mark on a
// drive that holds the whole host.
std::string driveRowText(TDriveList& drives, int index, const std::string& label);

// Sets the tick of the row of every drive whose type (read now) is `type` to `tick`.
// Rows of other drives keep their ticks; a drive without a row is passed over. On a prefix
// Velmora laid out, ticking the fixed drives leaves the drive of the host's root alone: it
// reaches the prefix's own C: and the whole host besides. A tick by hand still takes it.
void applyDriveClass(std::vector<DriveRow>& rows, TDriveList& drives, uint8_t type, bool tick);

}  // namespace velmora
