// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cleaning instructions that no trojan can need: a damaged database byte can turn a trojan's
// own key into a key every Windows needs, or a file into a folder. They are refused when the
// database is loaded.

#include <optional>
#include <string>

#include "database/trojantable.h"

namespace velmora {

// Why `item` (id, target and param as loaded, folders expanded) must not be carried out;
// nullopt when it may. `sysdir` and `windir` end with a backslash.
std::optional<std::string> refuseCleaner(const tcleanrec& item, const std::string& sysdir,
                                         const std::string& windir);

}  // namespace velmora
