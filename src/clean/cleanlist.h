// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The clean list: every trojan found in the current scan with its concrete instructions.

#include <string>
#include <vector>

#include "database/trojantable.h"

namespace velmora {

struct tcleanlistrec {
    std::string name;
    bool remote = false;
    std::vector<tcleanrec> cleaners;  // size() is count
    bool cleaned = false;

    int count() const { return static_cast<int>(cleaners.size()); }
};

struct tcleanlist {
    std::vector<tcleanlistrec> entry;  // size() is count

    int count() const { return static_cast<int>(entry.size()); }
    void clear() { entry.clear(); }
};

// parseregroot: the first four characters compared exactly with HKLM, HKCU, HKCR and HKCC.
// Returns the rest (empty when no prefix was recognised) and writes name and handle only
// when one was.
std::string parseregroot(const std::string& path, std::string& rootname, platform::RegRoot& root);

}  // namespace velmora
