// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/brkapart.h"

#include <string_view>

namespace velmora {

void TBrkApart::BreakApart() {
    // Clearing first drops the pieces of an earlier cut; each view is copied into its own string.
    list_.clear();
    forEachPiece(BaseString, BreakString, AllowEmptyString,
                 [this](std::string_view piece) { list_.emplace_back(piece); });
}

}  // namespace velmora
