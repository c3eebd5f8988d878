// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/trojanloader.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "components/brkapart.h"
#include "database/cleanerguard.h"
#include "qdb/qdbitem.h"
#include "settings/strtoint.h"

namespace velmora {

namespace {

// Replaces the first "%sysdir%" (or else "%windir%") of `text` as ExpandDirMacros does,
// writing into `out` so that its room is reused.
void expandInto(std::string& out, std::string_view text, const std::string& sysdir,
                const std::string& windir) {
    static constexpr std::string_view kSysdir = "%sysdir%";
    static constexpr std::string_view kWindir = "%windir%";
    for (const auto& [macro, folder] : {std::pair{kSysdir, &sysdir}, std::pair{kWindir, &windir}}) {
        const size_t at = text.find(macro);
        if (at == std::string_view::npos) continue;
        out.assign(*folder);
        out.append(text.substr(0, at));
        out.append(text.substr(at + macro.size()));
        return;
    }
    out.assign(text);
}

// A field's text. A string field is a view into the current item (valid until the next
// move); another type is converted into `scratch`. A missing field throws as FieldAsText does.
std::string_view fieldText(TQDBItem& db, const char* name, std::string& scratch) {
    const int position = db.FieldIndex(name);
    if (position >= 0 && position < db.FieldCount()) {
        const int type = db.FieldType(position);
        if (type == kQdbString || type == kQdbString2) {
            const std::string_view value = db.FieldStream(position);
            return value.substr(0, value.find('\0'));
        }
    }
    scratch = db.FieldAsText(position);
    return scratch;
}

std::string fieldText(TQDBItem& db, const char* name) {
    std::string scratch;
    return std::string(fieldText(db, name, scratch));
}

class Loader {
  public:
    Loader(const std::string& sysdir, const std::string& windir, const TrojanLoadHooks& hooks)
        : sysdir_(sysdir), windir_(windir), hooks_(hooks) {}

    void trojan(TQDBItem& db, ttrojanrec& trojan, std::vector<std::string>& exceptionlist) {
        trojan.created = fieldText(db, "created", scratch_);
        trojan.modified = fieldText(db, "modified", scratch_);
        trojan.listed = false;
        trojan.name = fieldText(db, "name", scratch_);
        trojan.description = fieldText(db, "description", scratch_);
        size_t leftOut = 0;
        const std::string_view fingerprints = fieldText(db, "fingerprints", scratch_);
        // A slot is 32 digits and a line break: room for them all at once, not by doubling.
        trojan.fingerprints.reserve(std::min(kMaxFingerprints, fingerprints.size() / 34 + 1));
        forEachPiece(fingerprints, kLineBreak, false,
                     [&](std::string_view line) {
                         if (trojan.fingerprints.size() < kMaxFingerprints)
                             trojan.fingerprints.push_back(line);
                         else
                             ++leftOut;
                     });
        forEachPiece(fieldText(db, "cleaners", scratch_), kLineBreak, false,
                     [&](std::string_view line) {
                         if (trojan.cleaners.size() >= kMaxCleaners) {
                             ++leftOut;
                             return;
                         }
                         cleaner(line, item_);
                         if (auto why = refuseCleaner(item_, sysdir_, windir_)) {
                             refuse(trojan, line, *why);
                             return;
                         }
                         trojan.cleaners.push_back(item_);
                     });
        trojan.cleaners.shrink_to_fit();
        forEachPiece(fieldText(db, "exceptions", scratch_), kLineBreak, false,
                     [&](std::string_view line) { exceptionlist.emplace_back(line); });
        if (leftOut > 0) {
            log("The definition of " + trojan.name +
                " holds more lines than fit: " + std::to_string(leftOut) + " were left out.");
        }
    }

    void log(const std::string& text) const {
        if (hooks_.log) hooks_.log(text);
    }

  private:
    static constexpr std::string_view kLineBreak = "\r\n";

    void refuse(ttrojanrec& trojan, std::string_view line, const std::string& why) {
        const std::string text(line);
        log("The cleaner line \"" + text + "\" of " + trojan.name + " was refused: " + why + ".");
        trojan.refused.push_back(text + " (" + why + ")");
    }

    // "kind,target[,param]" (empty pieces do not count); a line with fewer than two pieces is
    // a damaged database. Fills id, target and param of `result`.
    void cleaner(std::string_view line, tcleanrec& result) {
        std::string_view piece[3];
        size_t count = 0;
        forEachPiece(line, ",", false, [&](std::string_view part) {
            if (count < 3) piece[count] = part;
            ++count;
        });
        idText_.assign(piece[0]);
        result.id = static_cast<uint8_t>(strToInt(idText_).value_or(0));
        if (count < 2) throw std::out_of_range("List index out of bounds (1)");
        expandInto(result.target, piece[1], sysdir_, windir_);
        if (count > 2)
            expandInto(result.param, piece[2], sysdir_, windir_);
        else
            result.param.clear();
    }

    const std::string& sysdir_;
    const std::string& windir_;
    const TrojanLoadHooks& hooks_;
    // Reused for every field and line, so that their room is allocated once.
    std::string scratch_;
    std::string idText_;
    tcleanrec item_;
};

}  // namespace

std::string ExpandDirMacros(const std::string& text, const std::string& sysdir,
                            const std::string& windir) {
    std::string out;
    expandInto(out, text, sysdir, windir);
    return out;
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
    table.trojan.reserve(std::min<size_t>(static_cast<size_t>(std::max(items, 0)), kMaxTrojans));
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
