// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the program's database into the trojan table at start-up.

#include <sys/stat.h>

#include <iostream>

#include "app/program.h"
#include "database/trojandatabase.h"
#include "environment/paths.h"
#include "environment/windowsfiles.h"
#include "platform/files.h"

namespace velmora {

namespace {

// What tells a replaced or rewritten database file from the one loaded; empty when absent.
std::string fileIdentity(const std::optional<std::filesystem::path>& file) {
    struct stat st {};
    if (!file || ::stat(file->c_str(), &st) != 0) return {};
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

std::string Program::ExpandDirMacros(const std::string& text) const {
    return velmora::ExpandDirMacros(text, sysdir_, windir_);
}

// Logged, and in a run without windows said on standard error too: the status alone does
// not tell a script why nothing was scanned.
static bool databaseNotLoaded(Program& program, std::string reason) {
    // Some failures (a full disk among them) come without words of their own.
    if (reason.empty()) reason = "the database or its working files could not be read or written";
    const std::string text = "Unable to load the trojan database: " + reason;
    program.WriteLog(text);
    if (program.options().quiet || program.request().quiet)
        std::cerr << "velmora: " << text << '\n';
    return false;
}

bool Program::LoadDatabase() {
    const auto databaseNotLoaded = [this](const std::string& reason) {
        return velmora::databaseNotLoaded(*this, reason);
    };
    mainCommands_.setstatus(true, "Loading database...");
    trojans_.clear();
    const auto tempFolder = platform::hostPath(prefix(), platform::tempFolder(prefix()));
    const auto file = platform::hostPath(prefix(), localpath() + "velmora.vdb");
    if (!file) {
        WriteLog("The trojan database " + localpath() + "velmora.vdb is on no drive.");
        return false;
    }
    loadedDatabaseFile_ = fileIdentity(file);
    // Without a temporary folder the working files are kept in memory.
    if (!tempFolder) {
        WriteLog("The temporary folder " + platform::tempFolder(prefix()) + " is on no drive.");
    }
    auto db = openTrojanDatabase(
        {*file, setup_.databasePassword, tempFolder, [this] { ui_.processMessages(); }});
    if (!db) return databaseNotLoaded(db.error());
    TrojanLoadHooks hooks;
    hooks.log = [this](const std::string& line) { WriteLog(line); };
    hooks.itemLoaded = [this] {
        if (splashshown_) ui_.splashStep();
        ui_.processMessages();
    };
    if (splashshown_) {
        // The bar's maximum needs the item count, known once the file is open.
        ui_.splashProgressMax((*db)->Count() - 1);
    }
    if (!(*db)->workFilesNote().empty()) WriteLog((*db)->workFilesNote());
    if (const auto loaded = loadTrojanDatabase(**db, sysdir_, windir_, trojans_, exceptionlist_, hooks);
        !loaded) {
        return databaseNotLoaded(loaded.error());
    }
    databaseinfo_ = databaseInfoLine(trojans_);
    ui_.databaseInfoChanged(databaseinfo_);
    scan_.buildLookup();
    mainCommands_.setstatus(false, "Ready.");
    return true;
}

void Program::reloadDatabaseIfChanged() {
    if (loadedDatabaseFile_.empty()) return;
    // The findings of a scan dialog that can still clean or show details point into the
    // table: it is loaded again with the next scan, which ends that dialog's offer.
    if (const auto& dialog = scanCommands_.scandlg;
        dialog &&
        (dialog->cleanbtnEnabled || dialog->cleanallbtnEnabled || dialog->detailsbtnEnabled)) {
        return;
    }
    const auto file = platform::hostPath(prefix(), localpath() + "velmora.vdb");
    const std::string now = fileIdentity(file);
    if (now.empty() || now == loadedDatabaseFile_) return;
    // Loading says so on the status line; what it said before (a scan starting) comes back.
    const bool busy = mainwindow_.busy;
    const std::string status = mainwindow_.statustext;
    const bool loaded = LoadDatabase();
    mainCommands_.setstatus(busy, status);
    if (loaded) {
        WriteLog("The trojan database changed and was loaded again: " + databaseinfo_);
    } else {
        WriteLog("The trojan database changed but could not be loaded again.");
        ui_.information("Unable to load the trojan database!");
    }
}

}  // namespace velmora
