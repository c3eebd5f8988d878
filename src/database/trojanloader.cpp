#include "database/trojanloader.h"

#include <stdexcept>

#include "components/brkapart.h"
#include "database/cleanerguard.h"
#include "qdb/qdbitem.h"
#include "settings/strtoint.h"

namespace velmora {

namespace {

std::string fieldText(TQDBItem& db, const char* name) {
    return db.FieldAsText(db.FieldIndex(name));
}

const std::vector<std::string>& pieces(TBrkApart& splitter, const std::string& text) {
    splitter.BaseString = text;
    splitter.BreakApart();
    return splitter.StringList();
}

class Loader {
  public:
    Loader(const std::string& sysdir, const std::string& windir, const TrojanLoadHooks& hooks)
        : sysdir_(sysdir), windir_(windir), hooks_(hooks) {
        // Moved in rather than copied from the literals: GCC 12 warns falsely on the copy.
        lines_.BreakString = std::string("\r\n");
        parts_.BreakString = std::string(",");
    }

    void trojan(TQDBItem& db, ttrojanrec& trojan, std::vector<std::string>& exceptionlist) {
        trojan.created = fieldText(db, "created");
        trojan.modified = fieldText(db, "modified");
        trojan.listed = false;
        trojan.name = fieldText(db, "name");
        trojan.description = fieldText(db, "description");
        size_t leftOut = 0;
        for (const std::string& line : pieces(lines_, fieldText(db, "fingerprints"))) {
            if (trojan.fingerprints.size() < kMaxFingerprints)
                trojan.fingerprints.push_back(line);
            else
                ++leftOut;
        }
        for (const std::string& line : pieces(lines_, fieldText(db, "cleaners"))) {
            if (trojan.cleaners.size() >= kMaxCleaners) {
                ++leftOut;
                continue;
            }
            tcleanrec item = cleaner(line);
            if (auto why = refuseCleaner(item, sysdir_, windir_)) {
                refuse(trojan, line, *why);
                continue;
            }
            trojan.cleaners.push_back(std::move(item));
        }
        for (const std::string& line : pieces(lines_, fieldText(db, "exceptions"))) {
            exceptionlist.push_back(line);
        }
        if (leftOut > 0) {
            log("The definition of " + trojan.name +
                " holds more lines than fit: " + std::to_string(leftOut) + " were left out.");
        }
    }

    void log(const std::string& text) const {
        if (hooks_.log) hooks_.log(text);
    }

  private:
    void refuse(ttrojanrec& trojan, const std::string& line, const std::string& why) {
        log("The cleaner line \"" + line + "\" of " + trojan.name + " was refused: " + why + ".");
        trojan.refused.push_back(line + " (" + why + ")");
    }

    // "kind,target[,param]"; a line with fewer than two non-empty pieces is a damaged
    // database.
    tcleanrec cleaner(const std::string& line) {
        const std::vector<std::string>& piece = pieces(parts_, line);
        tcleanrec result;
        result.id = static_cast<uint8_t>(strToInt(piece.empty() ? "" : piece[0]).value_or(0));
        if (piece.size() < 2) throw std::out_of_range("List index out of bounds (1)");
        result.target = ExpandDirMacros(piece[1], sysdir_, windir_);
        if (piece.size() > 2) result.param = ExpandDirMacros(piece[2], sysdir_, windir_);
        return result;
    }

    const std::string& sysdir_;
    const std::string& windir_;
    const TrojanLoadHooks& hooks_;
    TBrkApart lines_;
    TBrkApart parts_;
};

}  // namespace

std::string ExpandDirMacros(const std::string& text, const std::string& sysdir,
                            const std::string& windir) {
    static const std::string kSysdir = "%sysdir%";
    static const std::string kWindir = "%windir%";
    for (const auto& [macro, folder] :
         {std::pair{&kSysdir, &sysdir}, std::pair{&kWindir, &windir}}) {
        const size_t at = text.find(*macro);
        if (at == std::string::npos) continue;
        std::string rest = text;
        rest.erase(at, macro->size());
        return *folder + rest;
    }
    return text;
}

std::string databaseInfoLine(const ttrojans& table) {
    return "Database v" + table.version + ", dated " + table.modified + ", " +
           std::to_string(table.fingerprintcount) + " trojan definitions.";
}

void loadTrojanTable(TQDBItem& db, const std::string& sysdir, const std::string& windir,
                     ttrojans& table, std::vector<std::string>& exceptionlist,
                     const TrojanLoadHooks& hooks) {
    Loader loader(sysdir, windir, hooks);
    db.ReadFieldDefinitions();
    db.FirstItem();
    table.created = fieldText(db, "created");
    table.modified = fieldText(db, "modified");
    table.version = fieldText(db, "version");
    db.NextItem();
    const int items = db.Count() - 1;
    for (int k = 0; k < items; ++k) {
        if (table.trojan.size() >= kMaxTrojans) {
            loader.log("The trojan database holds more definitions than fit: " +
                       std::to_string(items - k) + " were left out.");
            break;
        }
        ttrojanrec& trojan = table.trojan.emplace_back();
        loader.trojan(db, trojan, exceptionlist);
        table.fingerprintcount += trojan.fingerprintcount();
        if (hooks.itemLoaded) hooks.itemLoaded();
        db.NextItem();
    }
}

}  // namespace velmora
