// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's layout rule on resize, as a pure function of the window's size.

namespace velmora {

// Sizes count as the design counts them: the window's outer size, which is its client area
// plus `frameWidth` and `frameHeight`.
struct MainWindowDesign {
    int frameWidth = 8;    // 414 wide for the 406 of the client area
    int frameHeight = 44;  // 326 high for the 282 of the client area
    int bevel4Top = 264;   // Bevel4 marks the lowest point of the layout
    int bevel4Height = 9;
    int panelHeight = 18;  // Panel1, the status bar at the bottom
    int listTop = 101;     // drivescanlist
    int groupWidth = 225;  // GroupBox1
    int minWidth = 414;    // the window's least outer width
};

struct MainWindowLayout {
    int width = 0;  // the window, after the minimum size
    int height = 0;
    int lineWidth = 0;  // Bevel2, databaseinfo and Bevel3
    int listWidth = 0;  // drivescanlist
    int listHeight = 0;
    int groupLeft = 0;  // GroupBox1
};

// The layout for a window of this outer size. The lines take the group box's new place,
// so the database line never lags a resize.
MainWindowLayout layoutMainWindow(int width, int height, const MainWindowDesign& design = {});

}  // namespace velmora
