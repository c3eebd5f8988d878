// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The trojan database file opened and loaded as the program, the guard and the tests do: the
// component's exceptions end here, as the reason of a Result.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/trojanloader.h"
#include "database/trojantable.h"
#include "platform/result.h"
#include "qdb/qdbitem.h"

namespace velmora {

// Which database file is opened, and how.
struct TrojanDatabaseFile {
    std::filesystem::path file;
    std::string password;
    // The folder for the working files; without one they are kept in memory.
    std::optional<std::filesystem::path> workFolder = std::nullopt;
    // Called while the file is opened and closed, so that windows stay live; may be empty.
    std::function<void()> processMessages = {};
};

// The database open read-only for one pass front to back, no item read yet; a missing file is
// made an empty database, as the component does. The reason of a failure is the component's
// own text, which a few failures of the file system (a folder in the file's place) leave
// empty.
platform::Result<std::unique_ptr<TQDBItem>> openTrojanDatabase(const TrojanDatabaseFile& source);

// loadTrojanTable on the open `db`, which is closed afterwards, also when loading fails. The
// reason of a failure is as openTrojanDatabase gives it; the table then holds what was loaded
// before the failure.
platform::Status loadTrojanDatabase(TQDBItem& db, const std::string& sysdir,
                                    const std::string& windir, ttrojans& table,
                                    std::vector<std::string>& exceptionlist,
                                    const TrojanLoadHooks& hooks = {});

// openTrojanDatabase and loadTrojanDatabase in one.
platform::Status loadTrojanDatabase(const TrojanDatabaseFile& source, const std::string& sysdir,
                                    const std::string& windir, ttrojans& table,
                                    std::vector<std::string>& exceptionlist,
                                    const TrojanLoadHooks& hooks = {});

}  // namespace velmora
