// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The database source: a text that the tool compiles into a database and that decompiling
// a database gives back. Its format is described in docs/database-source.md.

#include <stdexcept>
#include <string>
#include <string_view>

#include "qdb/qdbitem.h"
#include "qdb/qdbwriter.h"

namespace velmora::dbtool {

class SourceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The entries of the database that `source` describes; SourceError names the line at fault.
QdbContent compileSource(std::string_view source);

// The source of the open database `db` (its field definitions read): compiling it gives a
// database with the same entries and bytes.
std::string decompileDatabase(TQDBItem& db);

}  // namespace velmora::dbtool
