// SPDX-License-Identifier: GPL-3.0-or-later
#include "clean/cleaner.h"

namespace velmora {

// Only references are kept: the prefix, registry, system info, log, observer and everything named
// in Lists must outlive the Cleaner, while the journal, undo record and run state start out empty.
Cleaner::Cleaner(const platform::Prefix& prefix, platform::Registry& registry,
                 const TSystemInfo& systemInfo, Lists lists, SessionLog& log,
                 CleanObserver& observer)
    : options(lists.options),
      trojans(lists.trojans),
      windir(lists.windir),
      localpath(lists.localpath),
      prefix_(prefix),
      registry_(registry),
      SystemInfo(&systemInfo),
      log_(log),
      observer_(observer) {}

}  // namespace velmora
