// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's database password: the default of its setting. Never logged or shown.

namespace velmora {

inline constexpr const char* kDefaultDatabasePassword = "morvatesk";

}  // namespace velmora
