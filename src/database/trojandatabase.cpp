// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/trojandatabase.h"

#include <exception>

namespace velmora {

namespace {

// The reason of the exception being handled; empty for one without words.
platform::Failure currentFailure() {
    try {
        throw;
    } catch (const std::exception& e) {
        return platform::fail(e.what());
    } catch (...) {
        return platform::fail("");
    }
}

}  // namespace

platform::Result<std::unique_ptr<TQDBItem>> openTrojanDatabase(const TrojanDatabaseFile& source) {
    try {
        // A folder that is not there keeps the working files in memory.
        auto db = std::make_unique<TQDBItem>(
            source.workFolder.value_or(std::filesystem::path("/nonexistent")));
        db->setReadOnly(true);
        // Every item is read once, front to back: a cache would only copy each one for nothing.
        db->setCacheSize(0);
        db->setCacheFrequency(0);
        db->setDateTimeFormatStr("c");
        db->ProcessMessages = source.processMessages;
        db->setPassword(source.password);
        db->setFileName(source.file.string());
        return db;
    } catch (...) {
        return currentFailure();
    }
}

platform::Status loadTrojanDatabase(TQDBItem& db, const std::string& sysdir,
                                    const std::string& windir, ttrojans& table,
                                    std::vector<std::string>& exceptionlist,
                                    const TrojanLoadHooks& hooks) {
    try {
        loadTrojanTable(db, sysdir, windir, table, exceptionlist, hooks);
        db.setFileName("");
        return {};
    } catch (...) {
        const platform::Failure failure = currentFailure();
        // Closed before the caller reports, as leaving the component's scope closed it.
        try {
            db.setFileName("");
        } catch (...) {
            // the working files are gone anyway
        }
        return failure;
    }
}

platform::Status loadTrojanDatabase(const TrojanDatabaseFile& source, const std::string& sysdir,
                                    const std::string& windir, ttrojans& table,
                                    std::vector<std::string>& exceptionlist,
                                    const TrojanLoadHooks& hooks) {
    auto db = openTrojanDatabase(source);
    if (!db) return platform::fail(db.error());
    return loadTrojanDatabase(**db, sysdir, windir, table, exceptionlist, hooks);
}

}  // namespace velmora
