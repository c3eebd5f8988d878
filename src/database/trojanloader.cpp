// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/trojanloader.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include "components/brkapart.h"
#include "database/cleanerguard.h"
#include "platform/system.h"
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
        forEachPiece(fingerprints, kLineBreak, false, [&](std::string_view line) {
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

namespace {

// The trojans of one stretch of items, loaded on a thread of its own: kept apart, with the
// lines it would log, until the stretches before it are in the table.
struct Stretch {
    int first = 0;  // the item index of its first trojan
    int count = 0;
    std::vector<ttrojanrec> trojans;
    std::vector<std::string> exceptions;
    std::vector<std::string> lines;
    int fingerprints = 0;
    std::exception_ptr error;
};

// Reads `count` trojans from the current item of `db` on, one item after another.
// `loaded` is called after each; what fails is thrown with the trojans before it kept.
template <class Loaded>
void loadItems(TQDBItem& db, Loader& loader, int count, std::vector<ttrojanrec>& trojans,
               std::vector<std::string>& exceptionlist, int& fingerprints, Loaded loaded) {
    for (int k = 0; k < count; ++k) {
        if (k > 0) db.NextItem();
        ttrojanrec& trojan = trojans.emplace_back();
        loader.trojan(db, trojan, exceptionlist);
        fingerprints += trojan.fingerprintcount();
        loaded();
    }
}

// Below this many items a second thread would cost more than it saves.
constexpr int kItemsPerThread = 16;
constexpr unsigned kMostLoadThreads = 4;

}  // namespace

void loadTrojanTable(TQDBItem& db, const std::string& sysdir, const std::string& windir,
                     ttrojans& table, std::vector<std::string>& exceptionlist,
                     const TrojanLoadHooks& hooks, unsigned threads) {
    Loader loader(sysdir, windir, hooks);
    db.ReadFieldDefinitions();
    db.FirstItem();
    table.created = fieldText(db, "created");
    table.modified = fieldText(db, "modified");
    table.version = fieldText(db, "version");
    const int items = std::max(db.Count() - 1, 0);
    const int loading = std::min<int>(items, static_cast<int>(kMaxTrojans));
    table.trojan.reserve(static_cast<size_t>(loading));

    // Decoding and parsing the items is most of a start-up: the items are split into
    // stretches, the first read here and each other one on a thread of its own with its own
    // reader. The table, the exception list and the log get them in the file's order.
    if (threads == 0) threads = std::min(platform::usableProcessors(), kMostLoadThreads);
    const int wanted = std::clamp(loading / kItemsPerThread, 1, static_cast<int>(threads));
    // The other readers are made here, before any thread reads `db`; without them (no file
    // descriptor left) the file is read here alone.
    std::vector<std::unique_ptr<TQDBItem>> readers;
    try {
        for (int i = 1; i < wanted; ++i) {
            readers.push_back(std::make_unique<TQDBItem>());
            readers.back()->shareOpenFile(db);
        }
    } catch (const std::exception&) {
        readers.clear();
    }
    const int stretches = static_cast<int>(readers.size()) + 1;
    std::vector<Stretch> others(readers.size());
    for (int i = 1; i < stretches; ++i) {
        Stretch& stretch = others[static_cast<size_t>(i - 1)];
        stretch.first = 1 + static_cast<int>(int64_t(loading) * i / stretches);
        const int next = 1 + static_cast<int>(int64_t(loading) * (i + 1) / stretches);
        stretch.count = next - stretch.first;
    }
    const int ownCount = (stretches > 1 ? others.front().first : loading + 1) - 1;

    std::atomic<int> othersLoaded{0};
    const auto loadStretch = [&](Stretch& stretch, TQDBItem& reader) {
        try {
            TrojanLoadHooks own;
            own.log = [&stretch](const std::string& line) { stretch.lines.push_back(line); };
            Loader part(sysdir, windir, own);
            reader.GoToIndex(stretch.first);
            reader.RefreshItem();
            stretch.trojans.reserve(static_cast<size_t>(stretch.count));
            loadItems(reader, part, stretch.count, stretch.trojans, stretch.exceptions,
                      stretch.fingerprints, [&othersLoaded] { ++othersLoaded; });
        } catch (...) {
            stretch.error = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    // Every thread is joined before anything leaves here, a failure among them too.
    struct Joiner {
        std::vector<std::thread>& threads;
        ~Joiner() {
            for (std::thread& thread : threads) thread.join();
        }
    } joiner{workers};
    try {
        for (size_t i = 0; i < others.size(); ++i) {
            workers.emplace_back(loadStretch, std::ref(others[i]), std::ref(*readers[i]));
        }
    } catch (const std::system_error&) {
        // No thread to be had: the stretches left are read here after this thread's own.
    }

    // The progress hook hears of every trojan, those loaded on the other threads as well,
    // but only ever on this thread.
    int othersReported = 0;
    const auto reportOthers = [&](int upTo) {
        for (; othersReported < upTo; ++othersReported) {
            if (hooks.itemLoaded) hooks.itemLoaded();
        }
    };
    db.NextItem();
    loadItems(db, loader, ownCount, table.trojan, exceptionlist, table.fingerprintcount, [&] {
        if (hooks.itemLoaded) hooks.itemLoaded();
        reportOthers(othersLoaded.load(std::memory_order_relaxed));
    });
    for (size_t i = workers.size(); i < others.size(); ++i) loadStretch(others[i], *readers[i]);
    for (std::thread& thread : workers) thread.join();
    workers.clear();
    for (Stretch& stretch : others) {
        for (ttrojanrec& trojan : stretch.trojans) table.trojan.push_back(std::move(trojan));
        exceptionlist.insert(exceptionlist.end(),
                             std::make_move_iterator(stretch.exceptions.begin()),
                             std::make_move_iterator(stretch.exceptions.end()));
        table.fingerprintcount += stretch.fingerprints;
        for (const std::string& line : stretch.lines) loader.log(line);
        if (stretch.error) std::rethrow_exception(stretch.error);
    }
    reportOthers(loading - ownCount);
    if (items > loading) {
        loader.log("The trojan database holds more definitions than fit: " +
                   std::to_string(items - loading) + " were left out.");
    }
}

}  // namespace velmora
