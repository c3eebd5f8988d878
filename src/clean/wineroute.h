// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the clean, the restore and the dry run say of the way registry changes go while a Wine
// server runs for the prefix.

#include <string>

#include "registry/registry.h"

namespace velmora {

// The session log's line for a run's registry changes; empty when they go into the files.
inline std::string wineRouteLine(const platform::Registry::ChangeRoute& route) {
    using Way = platform::Registry::ChangeRoute::Way;
    switch (route.way) {
        case Way::Wine:
            return "A Wine server runs for the prefix: registry changes go through its Wine (" +
                   route.detail + ").";
        case Way::Refused:
            return "A Wine server runs for the prefix and its Wine cannot be run (" + route.detail +
                   "): registry changes fail; end Wine first (wineserver -w).";
        case Way::Files:
            break;
    }
    return {};
}

// The dry run's note on one registry change.
inline std::string wineRouteNote(const platform::Registry::ChangeRoute& route) {
    using Way = platform::Registry::ChangeRoute::Way;
    switch (route.way) {
        case Way::Wine:
            return " (through the running Wine)";
        case Way::Refused:
            return " (will fail: a Wine server runs for the prefix and its Wine cannot be run: " +
                   route.detail + ")";
        case Way::Files:
            break;
    }
    return {};
}

}  // namespace velmora
