// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The trojan table: every trojan definition of the database, filled once at start-up.

#include <cstdint>
#include <string>
#include <vector>

#include "database/cleanerlist.h"
#include "database/fingerprintlist.h"
#include "platform/limits.h"

namespace velmora {

struct ttrojanrec {
    std::string created;
    std::string modified;
    std::string name;
    std::string description;
    FingerprintList fingerprints;           // size() is the trojan's fingerprintcount
    CleanerList cleaners;                   // size() is its cleanercount
    // Cleaner lines refused at load as unsafe, with why: shown as problems when it is found.
    std::vector<std::string> refused;
    bool listed = false;

    int fingerprintcount() const { return static_cast<int>(fingerprints.size()); }
    int cleanercount() const { return static_cast<int>(cleaners.size()); }
};

struct ttrojans {
    std::string version;
    std::string created;
    std::string modified;
    std::vector<ttrojanrec> trojan;  // size() is count
    int fingerprintcount = 0;

    int count() const { return static_cast<int>(trojan.size()); }
    void clear() { *this = ttrojans{}; }
};

}  // namespace velmora
