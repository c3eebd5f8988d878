// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dump of a database as one JSON object.

#include <string>
#include <string_view>
#include <vector>

#include "database/trojantable.h"
#include "qdb/qdbitem.h"

namespace velmora::dbtool {

// A JSON string literal; a byte of 0x80 or more stands as the character of the same number.
std::string jsonString(std::string_view bytes);

// {"case_sensitive": bool, "fields": [...], "hidden": [...], "items": [...]} of the open
// database `db` with its field definitions read. A failing move or item read throws.
std::string dumpDatabase(TQDBItem& db);

// {"info", "version", "created", "modified", "count", "fingerprintcount", "trojans": [...],
// "exceptions": [...]}: what the loader put into the trojan table.
std::string trojanTableJson(const ttrojans& table, const std::string& info,
                            const std::vector<std::string>& exceptions);

}  // namespace velmora::dbtool
