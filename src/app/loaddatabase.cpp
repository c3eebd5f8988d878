// Loading the program's database into the trojan table at start-up.

#include <iostream>

#include "app/program.h"
#include "database/trojanloader.h"
#include "environment/paths.h"
#include "environment/windowsfiles.h"
#include "platform/files.h"
#include "qdb/qdbitem.h"

namespace velmora {

std::string Program::ExpandDirMacros(const std::string& text) const {
    return velmora::ExpandDirMacros(text, sysdir, windir);
}

// Logged, and in a run without windows said on standard error too: the status alone does
// not tell a script why nothing was scanned.
static bool databaseNotLoaded(Program& program, std::string reason) {
    // Some failures (a full disk among them) come without words of their own.
    if (reason.empty()) reason = "the database or its working files could not be read or written";
    const std::string text = "Unable to load the trojan database: " + reason;
    program.WriteLog(text);
    if (program.options.quiet || program.request().quiet) std::cerr << "velmora: " << text << '\n';
    return false;
}

bool Program::LoadDatabase() {
    const auto databaseNotLoaded = [this](const std::string& reason) {
        return velmora::databaseNotLoaded(*this, reason);
    };
    mainCommands_.setstatus(true, "Loading database...");
    try {
        trojans.clear();
        const auto tempFolder = platform::hostPath(prefix(), platform::tempFolder(prefix()));
        const auto file = platform::hostPath(prefix(), localpath + "velmora.vdb");
        if (!file) {
            WriteLog("The trojan database " + localpath + "velmora.vdb is on no drive.");
            return false;
        }
        // Without a temporary folder the working files are kept in memory.
        if (!tempFolder) {
            WriteLog("The temporary folder " + platform::tempFolder(prefix()) + " is on no drive.");
        }
        TQDBItem db(tempFolder ? *tempFolder : std::filesystem::path("/nonexistent"));
        db.setReadOnly(true);
        // Every item is read once, front to back: a cache would only copy each one for nothing.
        db.setCacheSize(0);
        db.setCacheFrequency(0);
        db.setDateTimeFormatStr("c");
        db.ProcessMessages = [this] { ui_.processMessages(); };
        db.setPassword(setup_.databasePassword);
        db.setFileName(file->string());
        TrojanLoadHooks hooks;
        hooks.log = [this](const std::string& line) { WriteLog(line); };
        hooks.itemLoaded = [this] {
            if (splashshown) ui_.splashStep();
            ui_.processMessages();
        };
        if (splashshown) {
            // The bar's maximum needs the item count, known once the file is open.
            ui_.splashProgressMax(db.Count() - 1);
        }
        if (!db.workFilesNote().empty()) WriteLog(db.workFilesNote());
        loadTrojanTable(db, sysdir, windir, trojans, exceptionlist, hooks);
        db.setFileName("");
    } catch (const std::exception& e) {
        return databaseNotLoaded(e.what());
    } catch (...) {
        return databaseNotLoaded("");
    }
    databaseinfo = databaseInfoLine(trojans);
    ui_.databaseInfoChanged(databaseinfo);
    scan_.buildLookup();
    mainCommands_.setstatus(false, "Ready.");
    return true;
}

}  // namespace velmora
