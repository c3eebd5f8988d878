#pragma once
// The dump of a database as one JSON object.

#include <string>
#include <string_view>

#include "database/qdbitem.h"

namespace velmora::dbtool {

// A JSON string literal; a byte of 0x80 or more stands as the character of the same number.
std::string jsonString(std::string_view bytes);

// {"case_sensitive": bool, "fields": [...], "hidden": [...], "items": [...]} of the open
// database `db` with its field definitions read. A failing move or item read throws.
std::string dumpDatabase(TQDBItem& db);

}  // namespace velmora::dbtool
