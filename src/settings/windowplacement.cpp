// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/windowplacement.h"

#include "registry/registry.h"
#include "settings/strtoint.h"

namespace velmora {

using platform::RegRoot;
using platform::RegStatus;
using platform::RegValue;

namespace {

// Reads and writes one window's placement under its own registry key, which keyOf forms by joining
// kPlacementSubKey and the form name. restorePlacement starts from the window's current placement
// and overlays each stored value that readNumber can parse. storePlacement writes the same values
// as decimal strings. keepOnScreen works on its own: it only shifts a rectangle and never resizes
// it.
std::string keyOf(const PlacementSettings& settings) {
    return std::string(kPlacementSubKey) + "\\" + settings.formName;
}

std::optional<int32_t> readNumber(platform::Registry& registry, const std::string& key,
                                  const char* name) {
    const auto value = registry.readValue(RegRoot::CurrentUser, key, name);
    // Only string values count; a value of another type is treated as missing, as is text that
    // strToInt rejects.
    if (!value || value->type != platform::kRegSz) return std::nullopt;
    return strToInt(value->asText());
}

}  // namespace

Placement restorePlacement(platform::Registry& registry, const PlacementSettings& settings,
                           const Placement& current, bool canPosition) {
    Placement placement = current;
    if (!settings.savePosition && !settings.saveSize) return placement;
    const std::string key = keyOf(settings);
    if (settings.savePosition && canPosition) {
        placement.rect.left = readNumber(registry, key, "Left").value_or(current.rect.left);
        placement.rect.top = readNumber(registry, key, "Top").value_or(current.rect.top);
    }
    if (settings.saveSize) {
        // With saveSize, a missing WindowState gives normal rather than current.state. A
        // disallowed maximised or minimised state, or one outside 0..2, also gives normal: a
        // stored "2" with allowMaximized false restores as normal.
        int state = readNumber(registry, key, "WindowState").value_or(kWindowNormal);
        if ((state == kWindowMaximized && !settings.allowMaximized) ||
            (state == kWindowMinimized && !settings.allowMinimized) || state < 0 || state > 2) {
            state = kWindowNormal;
        }
        placement.state = state;
        const int width = readNumber(registry, key, "Width").value_or(0);
        const int height = readNumber(registry, key, "Height").value_or(0);
        if (width > 0) placement.rect.width = width;
        if (height > 0) placement.rect.height = height;
    }
    return placement;
}

bool storePlacement(platform::Registry& registry, const PlacementSettings& settings,
                    const Placement& placement, bool canPosition) {
    if (!settings.savePosition && !settings.saveSize) return true;
    const std::string key = keyOf(settings);
    bool ok = true;
    const auto write = [&](const char* name, int value) {
        // setValue is called before the && with ok, so a failed write does not skip the writes
        // after it.
        ok = registry.setValue(RegRoot::CurrentUser, key,
                               RegValue::text(name, std::to_string(value))) == RegStatus::Ok &&
             ok;
    };
    if (settings.savePosition && canPosition) {
        write("Left", placement.rect.left);
        write("Top", placement.rect.top);
    }
    if (settings.saveSize) {
        write("Width", placement.rect.width);
        write("Height", placement.rect.height);
        write("WindowState", placement.state);
    }
    return ok;
}

WindowRect keepOnScreen(WindowRect rect, const WindowRect& screen) {
    // On a 1024x768 screen at 0,0, a 300-wide rect at left 900 ends at 1200, so left becomes 724.
    // A 1200-wide rect first gets left -176, and the left-edge test then sets it to 0.
    if (rect.left + rect.width > screen.left + screen.width)
        rect.left = screen.left + screen.width - rect.width;
    if (rect.top + rect.height > screen.top + screen.height)
        rect.top = screen.top + screen.height - rect.height;
    if (rect.left < screen.left) rect.left = screen.left;
    if (rect.top < screen.top) rect.top = screen.top;
    return rect;
}

}  // namespace velmora
