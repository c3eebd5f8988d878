// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The trojan list browser's look-ups on the trojan table: the quick search by the beginning
// of a name and the texts shown for a chosen trojan.

#include <string>
#include <string_view>

#include "database/trojantable.h"

namespace velmora {

inline constexpr const char* kDescriptionUnavailable = "Description is unavailable.";

// The first trojan, in table order, whose name begins with `text`, letters A to Z compared
// as lower case and every other character exactly; -1 when none does or `text` is empty.
int quicksearch(const ttrojans& table, std::string_view text);

// What the browser's pane shows for one trojan: the small date line and the description.
struct TrojanInfo {
    std::string dates;        // "Created: ..." and " Modified: ..." when there is a date
    std::string description;  // kDescriptionUnavailable for "-"
};
TrojanInfo trojaninfo(const ttrojanrec& trojan);

}  // namespace velmora
