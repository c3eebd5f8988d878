#include "clean/restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "clean/cleanjournal.h"
#include "clean/undorecord.h"
#include "environment/linksafe.h"
#include "environment/paths.h"
#include "environment/windowsfiles.h"
#include "platform/atomicfile.h"
#include "platform/files.h"
#include "platform/ownership.h"

namespace velmora {

namespace fs = std::filesystem;
using platform::RegRoot;
using Entry = UndoRecord::Entry;

namespace {

bool sameValue(const std::optional<platform::RegValue>& a,
               const std::optional<platform::RegValue>& b) {
    if (!a || !b) return !a && !b;
    return a->type == b->type && a->data == b->data;
}

std::string rootName(RegRoot root) {
    switch (root) {
        case RegRoot::LocalMachine:
            return "HKEY_LOCAL_MACHINE";
        case RegRoot::CurrentUser:
            return "HKEY_CURRENT_USER";
        case RegRoot::ClassesRoot:
            return "HKEY_CLASSES_ROOT";
        case RegRoot::CurrentConfig:
            return "HKEY_CURRENT_CONFIG";
        default:
            return "?";
    }
}

std::string keyName(RegRoot root, const std::string& key) {
    return rootName(root) + (key.starts_with("\\") ? "" : "\\") + key;
}

bool importTree(platform::Registry& registry, RegRoot root, const platform::RegistryFile& tree,
                const std::string& key) {
    bool ok = registry.createKey(root, key) == platform::RegStatus::Ok;
    for (const std::string& name : tree.valueNames(key)) {
        if (const auto value = tree.value(key, name)) {
            ok = registry.setValue(root, key, *value, true) == platform::RegStatus::Ok && ok;
        }
    }
    for (const std::string& sub : tree.subkeys(key)) {
        ok = importTree(registry, root, tree, key + "\\" + sub) && ok;
    }
    return ok;
}

// Moves a kept file back to its place, keeping its mode and times.
bool putFileBack(const fs::path& kept, const fs::path& host) {
    std::error_code ec;
    platform::createFolders(host.parent_path(), ec);
    fs::rename(kept, host, ec);
    if (!ec) return true;
    if (ec != std::errc::cross_device_link) return false;
    struct stat st {};
    const auto data = platform::readWholeFile(kept);
    if (::lstat(kept.c_str(), &st) != 0 || !data || !platform::writeFileAtomically(host, *data))
        return false;
    ::chmod(host.c_str(), st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW);
    fs::remove(kept, ec);
    return true;
}

class Restorer {
  public:
    Restorer(const platform::Prefix& prefix, platform::Registry& registry, fs::path folder,
             const RestoreLog& log)
        : prefix_(prefix), registry_(registry), folder_(std::move(folder)), log_(log) {}

    void run(const Entry& entry) {
        switch (entry.kind) {
            case Entry::Kind::File:
                file(entry);
                break;
            case Entry::Kind::Move:
                move(entry);
                break;
            case Entry::Kind::Value:
                value(entry);
                break;
            case Entry::Kind::Key:
                key(entry);
                break;
            case Entry::Kind::Text:
                text(entry);
                break;
            case Entry::Kind::Restart:
                log_("RESTORE: The removal of " + entry.path +
                     " at restart was scheduled by the clean; it is taken back with the entries "
                     "that scheduled it.");
                break;
        }
    }

    RestoreResult result;

  private:
    fs::path kept(const Entry& entry, const char* what) const {
        return folder_ / (std::to_string(entry.id) + what);
    }
    void restored(const std::string& text) {
        ++result.restored;
        log_("RESTORE: " + text);
    }
    void changed(const std::string& what) {
        ++result.kept;
        log_("RESTORE: " + what + " changed since the clean: the newer one is kept.");
    }
    void failed(const std::string& what) {
        ++result.failed;
        log_("RESTORE: Could not put back " + what + ".");
    }

    void file(const Entry& entry) {
        const fs::path from = kept(entry, ".file");
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(from, ec))) {
            log_("RESTORE: Nothing was kept of " + entry.path + ".");
            return;
        }
        const auto host = platform::hostPath(prefix_, entry.path);
        if (!host) return failed(entry.path);
        if (platform::nameTaken(prefix_, entry.path)) return changed(entry.path);
        if (!putFileBack(from, *host)) return failed(entry.path);
        restored("Put back " + entry.path);
    }

    void move(const Entry& entry) {
        const bool atNew = platform::nameTaken(prefix_, entry.other);
        const bool atOld = platform::nameTaken(prefix_, entry.path);
        if (!atNew && atOld) return;  // the move was never made
        if (!atNew || atOld) return changed(entry.path);
        if (!platform::moveFile(prefix_, entry.other, entry.path)) return failed(entry.path);
        restored("Renamed " + entry.other + " back to " + entry.path);
    }

    void value(const Entry& entry) {
        const std::string what = keyName(entry.root, entry.path) + "\\" +
                                 (entry.other.empty() ? "(default)" : entry.other);
        const auto before = UndoRecord::readExport(kept(entry, ".before.reg"));
        if (!before) return failed(what);
        const auto was = entry.existed ? before->value(entry.path, entry.other) : std::nullopt;
        const auto now = registry_.readValue(entry.root, entry.path, entry.other);
        const auto after = UndoRecord::readExport(kept(entry, ".after.reg"));
        if (!after) {
            // Killed before the change was noted: it was made or not; either way only a
            // value still as it was is certain.
            if (!sameValue(now, was)) changed(what);
            return;
        }
        if (!sameValue(now, after->value(entry.path, entry.other))) return changed(what);
        platform::RegStatus status = platform::RegStatus::Ok;
        if (was) {
            status = registry_.setValue(entry.root, entry.path, *was, true);
        } else if (now) {
            status = registry_.deleteValue(entry.root, entry.path, entry.other);
        }
        if (status != platform::RegStatus::Ok) return failed(what);
        // The keys the change made go again when nothing else is in them.
        std::string made = entry.path;
        while (!made.empty() && made.find_first_not_of('\\') != std::string::npos &&
               !before->keyExists(made) && registry_.valueNames(entry.root, made).empty() &&
               registry_.subkeys(entry.root, made).empty()) {
            registry_.deleteKey(entry.root, made);
            const size_t cut = made.find_last_of('\\');
            made = cut == std::string::npos ? std::string() : made.substr(0, cut);
        }
        restored("Put back " + what);
    }

    void key(const Entry& entry) {
        const std::string what = keyName(entry.root, entry.path);
        const auto tree = UndoRecord::readExport(kept(entry, ".reg"));
        if (!tree) return failed(what);
        if (registry_.keyExists(entry.root, entry.path)) return changed(what);
        if (!importTree(registry_, entry.root, *tree, entry.path)) return failed(what);
        restored("Put back " + what);
    }

    void text(const Entry& entry) {
        const auto host = platform::hostPath(prefix_, entry.path);
        if (!host) return failed(entry.path);
        const auto now = platform::readWholeFile(*host);
        const auto before = entry.existed ? platform::readWholeFile(kept(entry, ".before"))
                                          : std::optional<std::string>{};
        if (entry.existed && !before) return failed(entry.path);
        const auto after = platform::readWholeFile(kept(entry, ".after"));
        if (!after) {
            if (now != before) changed(entry.path);
            return;
        }
        if (now != after) return changed(entry.path);
        std::error_code ec;
        const bool ok =
            before ? platform::writeFileAtomically(*host, *before) : fs::remove(*host, ec);
        if (!ok) return failed(entry.path);
        struct stat st {};
        if (before && ::stat(kept(entry, ".before").c_str(), &st) == 0) {
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(AT_FDCWD, host->c_str(), times, 0);
        }
        restored("Put back " + entry.path);
    }

    const platform::Prefix& prefix_;
    platform::Registry& registry_;
    fs::path folder_;
    const RestoreLog& log_;
};

}  // namespace

RestoreResult restoreRecord(const platform::Prefix& prefix, platform::Registry& registry,
                            const fs::path& folder, const RestoreLog& log) {
    Restorer restorer(prefix, registry, folder, log);
    std::vector<Entry> entries = UndoRecord::read(folder);
    std::reverse(entries.begin(), entries.end());
    for (const Entry& entry : entries) restorer.run(entry);
    return restorer.result;
}

std::string UndoRecordInfo::summary() const {
    std::string names;
    for (const std::string& trojan : trojans) names += (names.empty() ? "" : ", ") + trojan;
    std::string text = name + "  " + (names.empty() ? "-" : names) + "  " + std::to_string(files) +
                       " files, " + std::to_string(moves) + " renames, " + std::to_string(values) +
                       " values, " + std::to_string(keys) + " keys, " + std::to_string(texts) +
                       " text files, " + std::to_string(restarts) + " removals at restart";
    if (unfinished) text += "  (unfinished)";
    if (restored) text += "  (restored)";
    return text;
}

std::vector<UndoRecordInfo> listUndoRecords(const fs::path& undoFolder) {
    std::vector<UndoRecordInfo> records;
    std::error_code ec;
    for (fs::directory_iterator it(undoFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statError;
        if (!it->is_directory(statError) || it->is_symlink(statError)) continue;
        UndoRecordInfo info;
        info.folder = it->path();
        info.name = it->path().filename().string();
        info.trojans = CleanJournal::trojansOf(it->path());
        for (const Entry& entry : UndoRecord::read(it->path())) {
            switch (entry.kind) {
                case Entry::Kind::File:
                    // Only what was kept: a file that could not be removed is still in place.
                    if (fs::exists(it->path() / (std::to_string(entry.id) + ".file"), statError))
                        ++info.files;
                    break;
                case Entry::Kind::Move:
                    ++info.moves;
                    break;
                case Entry::Kind::Value:
                    ++info.values;
                    break;
                case Entry::Kind::Key:
                    ++info.keys;
                    break;
                case Entry::Kind::Text:
                    ++info.texts;
                    break;
                case Entry::Kind::Restart:
                    ++info.restarts;
                    break;
            }
        }
        info.unfinished = fs::exists(it->path() / "journal.txt", statError);
        info.restored = fs::exists(it->path() / kRestoredMarker, statError);
        records.push_back(std::move(info));
    }
    std::sort(records.begin(), records.end(),
              [](const UndoRecordInfo& a, const UndoRecordInfo& b) { return a.name < b.name; });
    return records;
}

void expireUndoRecords(const fs::path& undoFolder, int days, std::time_t now,
                       const RestoreLog& log) {
    for (const UndoRecordInfo& record : listUndoRecords(undoFolder)) {
        if (record.unfinished) continue;
        std::tm tm{};
        if (!strptime(record.name.substr(0, 15).c_str(), "%Y%m%d-%H%M%S", &tm)) continue;
        tm.tm_isdst = -1;
        const std::time_t made = std::mktime(&tm);
        if (made == -1 || now - made <= static_cast<std::time_t>(days) * 24 * 60 * 60) continue;
        std::error_code ec;
        fs::remove_all(record.folder, ec);
        log(ec ? "Could not remove the undo record " + record.name + ": " + ec.message()
               : "Removed the undo record " + record.name + ", older than " + std::to_string(days) +
                     " days");
    }
}

}  // namespace velmora
