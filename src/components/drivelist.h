// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drive roots of the prefix by index, and the type of each. Every query re-reads the
// drives, so each answer reflects the drives present at that moment.

#include <cstdint>
#include <string>

#include "environment/prefix.h"

namespace velmora {

class TDriveList {
  public:
    explicit TDriveList(platform::Prefix prefix);

    // Re-reads the roots: "A:\,C:\,D:\," and their count.
    void Refresh();
    int DriveCount();
    // The root text of drive `index` ("C:\"), or "error" for an index outside the list.
    std::string DriveName(int index);
    // The drive's type code 0..6; any other code the system reports reads 1.
    uint8_t DriveType(int index);
    // Whether drive `index` reaches the host's root folder, so that it holds the whole host,
    // the prefix's own drives among it (a prefix's z: as laid out).
    bool ReachesHostRoot(int index);
    // Whether Velmora laid out this prefix, so that such a drive is its doing.
    bool PrefixMadeByVelmora() const { return prefix_.madeByVelmora(); }

    const std::string& Roots() const { return roots_; }

  private:
    platform::Prefix prefix_;
    std::string roots_;
    int count_ = 0;
};

}  // namespace velmora
