// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a window was and how big it was, kept under the program's registry key between
// runs: one key per window, named after the window, with "Left", "Top", "Width", "Height"
// and "WindowState" as decimal strings.

#include <optional>
#include <string>

namespace velmora {

namespace platform {
class Registry;
}

struct WindowRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowRect&) const = default;
};

enum WindowStateValue { kWindowNormal = 0, kWindowMinimized = 1, kWindowMaximized = 2 };

struct Placement {
    WindowRect rect;  // the normal (not minimised, not maximised) rectangle
    int state = kWindowNormal;
    bool operator==(const Placement&) const = default;
};

// What one window keeps.
struct PlacementSettings {
    std::string formName;  // the key's name
    bool savePosition = false;
    bool saveSize = false;
    bool checkPos = false;
    bool allowMaximized = true;
    bool allowMinimized = true;
};

inline constexpr const char* kPlacementSubKey = "\\software\\kestrova development\\velmora";

inline const PlacementSettings kMainWindowPlacement{"velmoraform", true, true, true, false, false};
inline const PlacementSettings kScanDialogPlacement{"scandlg", true, true, false, false, false};
inline const PlacementSettings kTrojanListPlacement{"tlist", true, false, false, false, false};

// The stored placement over `current` (the window's place as designed): a missing or
// unreadable value keeps the current one, and so does a width or height of 0 or less.
// `canPosition` is false where the window system places windows itself: then only the size
// and state are read.
Placement restorePlacement(platform::Registry& registry, const PlacementSettings& settings,
                           const Placement& current, bool canPosition = true);

// Writes the placement. Without `canPosition` no position is written, so a stored one is
// never replaced by one the window system made up. False when a write failed.
bool storePlacement(platform::Registry& registry, const PlacementSettings& settings,
                    const Placement& placement, bool canPosition = true);

// Moves the rectangle onto `screen` (the screen's available area): first back from the
// right and bottom edges, then from the left and top, so a window larger than the screen
// ends at its left and top edges.
WindowRect keepOnScreen(WindowRect rect, const WindowRect& screen);

}  // namespace velmora
