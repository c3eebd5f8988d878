// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Filling the trojan table from an open database: the header item, then one trojan per item.

#include <functional>
#include <string>
#include <vector>

#include "database/trojantable.h"

namespace velmora {

class TQDBItem;

// "%sysdir%" or else "%windir%" (with case): its first occurrence is removed and the folder
// put in front of what remains. Only one macro and one occurrence are replaced.
std::string ExpandDirMacros(const std::string& text, const std::string& sysdir,
                            const std::string& windir);

// The main window's database line: "Database v%s, dated %s, %d trojan definitions." with
// the version, the date of the last change and the number of fingerprints.
std::string databaseInfoLine(const ttrojans& table);

struct TrojanLoadHooks {
    std::function<void(const std::string&)> log;  // a line for the session log
    std::function<void()> itemLoaded;             // after each trojan
};

// Reads the field definitions and every item of `db` (open, no item read yet) into `table`
// and `exceptionlist`. Throws the component's errors; the table then holds the trojans
// before the failing item, and the log their lines. The table keeps its capacities: what
// does not fit is left out and logged. Up to `threads` threads read the items (0: as many
// as there are processors, at most 4); the hooks are only ever called on this thread.
void loadTrojanTable(TQDBItem& db, const std::string& sysdir, const std::string& windir,
                     ttrojans& table, std::vector<std::string>& exceptionlist,
                     const TrojanLoadHooks& hooks = {}, unsigned threads = 0);

}  // namespace velmora
