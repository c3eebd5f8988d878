// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Placing the windows: centring, and restoring and storing a window's saved placement.

#include <QFont>
#include <QRect>

class QWidget;

namespace velmora {
namespace platform {
class Registry;
}
struct PlacementSettings;
}  // namespace velmora

namespace velmora::gui {

void centreOnScreen(QWidget* window);

// The windows' font: the desktop's sans-serif face at 8 points, the size the controls'
// places were laid out for.
QFont designFont();

// Whether the window system lets a program place its windows (not so on Wayland).
bool canPlaceWindows();

// The available area of the screen that holds `rect` (the primary screen when none does).
QRect availableAreaFor(const QRect& rect);

// Shrinks the window to the available area of its screen (never below its least size) and
// moves it onto it, for windows sized by their font: at a large scale they may outgrow a
// small screen.
void fitOnScreen(QWidget* window);

// Applies the stored placement to the (hidden) window, then keeps it on the screen.
void restoreWindow(QWidget* window, platform::Registry& registry,
                   const PlacementSettings& settings);
// Stores the window's placement; false when a write failed.
bool storeWindow(QWidget* window, platform::Registry& registry, const PlacementSettings& settings);

}  // namespace velmora::gui
