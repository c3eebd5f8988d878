// SPDX-License-Identifier: GPL-3.0-or-later
#include "clean/restore.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "clean/cleanjournal.h"
#include "clean/undorecord.h"
#include "clean/wineroute.h"
#include "environment/linksafe.h"
#include "environment/paths.h"
#include "environment/windowsfiles.h"
#include "platform/atomicfile.h"
#include "platform/files.h"
#include "platform/ownership.h"
#include "platform/textlines.h"

namespace velmora {

namespace fs = std::filesystem;
using platform::RegRoot;
using Entry = UndoRecord::Entry;

namespace {

// The journal sits beside the record's entries. A new journal starts with the signature line.
constexpr const char* kRestoreJournal = "restore.txt";
constexpr const char* kRestoreSignature = "VELMORA RESTORE JOURNAL 1";

// Two absent values are equal, and one absent value never equals a present one. When both values
// carry their stored form, that form and the type are compared; otherwise the type and the data
// are.
bool sameValue(const std::optional<platform::RegValue>& a,
               const std::optional<platform::RegValue>& b) {
    if (!a || !b) return !a && !b;
    if (a->stored && b->stored) return a->type == b->type && *a->stored == *b->stored;
    return a->type == b->type && a->data == b->data;
}

// A root with no name shows as "?". A key that already starts with a backslash gets no second one.
std::string keyName(RegRoot root, const std::string& key) {
    const std::string_view name = platform::regRootName(root);
    return std::string(name.empty() ? "?" : name) + (key.starts_with("\\") ? "" : "\\") + key;
}

// Whether what the registry holds at `key` is the kept tree (`whole`) or a part of it, value
// for value: a part is what a restore stopped half-way through putting the key back leaves.
bool withinTree(platform::Registry& registry, RegRoot root, const platform::RegistryFile& tree,
                const std::string& key, bool whole) {
    // The key must be in the tree, and every value the registry has there must equal the tree's
    // value. With whole, the value and subkey counts must also match, so the tree may hold nothing
    // more. Without it, the tree may hold more. Subkeys are checked the same way, recursively.
    if (!tree.keyExists(key)) return false;
    const std::vector<std::string> names = registry.valueNames(root, key);
    if (whole && names.size() != tree.valueNames(key).size()) return false;
    for (const std::string& name : names) {
        if (!sameValue(registry.readValue(root, key, name), tree.value(key, name))) return false;
    }
    const std::vector<std::string> subkeys = registry.subkeys(root, key);
    if (whole && subkeys.size() != tree.subkeys(key).size()) return false;
    for (const std::string& sub : subkeys) {
        if (!withinTree(registry, root, tree, key + "\\" + sub, whole)) return false;
    }
    return true;
}

// Moves a kept file back to its place, keeping its mode and times.
bool putFileBack(const fs::path& kept, const fs::path& host) {
    std::error_code ec;
    platform::createFolders(host.parent_path(), ec);
    // A rename keeps mode and times by itself. A failure to create the parent folders shows up
    // here as the rename's error.
    fs::rename(kept, host, ec);
    if (!ec) return true;
    // Only a move across file systems falls back to copying; any other rename error fails.
    if (ec != std::errc::cross_device_link) return false;
    struct stat st {};
    const auto data = readRecordFile(kept, &st);
    if (!data || !platform::writeFileAtomically(host, *data)) return false;
    ::chmod(host.c_str(), st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW);
    // The copy is already in place, so a kept file that cannot be removed does not turn this into
    // a failure.
    fs::remove(kept, ec);
    return true;
}

// The journal of a restore, in the record's folder: written before the restore changes
// anything, with a mark for each entry dealt with, so that a restore that was stopped is
// finished by the next one and what it had put back is not taken for the user's change.
class RestoreJournal {
  public:
    explicit RestoreJournal(const fs::path& folder) : file_(folder / kRestoreJournal) {}

    // Opens the journal of a restore under way, or starts one. False when it cannot be written.
    bool open() {
        // If a journal exists, an earlier restore stopped. Only whole lines reading "done "
        // followed by digits are taken, and at most ten digits fit the length limit. The signature
        // and anything else are skipped.
        if (const auto text = readRecordFile(file_)) {
            resumed_ = true;
            for (const std::string_view line : platform::linesAtLf(*text, {.wholeOnly = true})) {
                if (line.size() > 5 && line.size() < 16 && line.starts_with("done ") &&
                    line.find_first_not_of("0123456789", 5) == std::string::npos)
                    done_.push_back(std::stoi(std::string(line.substr(5))));
            }
            return true;
        }
        std::error_code ec;
        // Nothing readable was there, but a name still exists, such as a link. That name is
        // refused rather than written through.
        if (fs::exists(fs::symlink_status(file_, ec))) return false;  // not ours: never followed
        return append(kRestoreSignature);
    }
    bool resumed() const { return resumed_; }
    bool done(int id) const { return std::find(done_.begin(), done_.end(), id) != done_.end(); }
    // The id is noted in memory even when the write fails. The false result then keeps the journal
    // on disk for the next restore.
    bool markDone(int id) {
        done_.push_back(id);
        return append("done " + std::to_string(id));
    }
    void remove() {
        std::error_code ec;
        fs::remove(file_, ec);
    }

  private:
    // Each line is opened, appended and fsynced on its own, so a mark is on disk before the next
    // change. O_NOFOLLOW refuses a link at the journal's name.
    bool append(const std::string& line) {
        const int fd =
            ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) return false;
        const std::string text = line + "\n";
        const bool ok = platform::writeAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
        ::close(fd);
        return ok;
    }

    fs::path file_;
    bool resumed_ = false;
    std::vector<int> done_;
};

// Puts back one entry per run call. Each handler leaves outcome_ at Done, or sets it to Failed
// through failed or to Pending through putBackInBatch. The counts gather in result.
class Restorer {
  public:
    Restorer(const platform::Prefix& prefix, platform::Registry& registry, fs::path folder,
             const RestoreLog& log, bool resumed)
        : prefix_(prefix),
          registry_(registry),
          folder_(std::move(folder)),
          log_(log),
          resumed_(resumed) {}

    // Pending: a registry change made inside the batch, on disk once the batch is written.
    enum class Outcome { Done, Failed, Pending };
    Outcome run(const Entry& entry) {
        outcome_ = Outcome::Done;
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
                // Changes nothing, and the outcome stays Done.
                log_("RESTORE: The removal of " + entry.path +
                     " at restart was scheduled by the clean; it is taken back with the entries "
                     "that scheduled it.");
                break;
        }
        return outcome_;
    }

    // What the last Pending entry put back; reported once the batch is written or lost.
    const std::string& pendingWhat() const { return pendingWhat_; }
    // restoreHere calls written or lost for each Pending entry, once commitBatch has reported on
    // that entry's root.
    void written(const std::string& what) { restored("Put back " + what); }
    void lost(const std::string& what) { failed(what); }

    // Counts of entries put back, entries kept as the user left them, and entries that failed.
    RestoreResult result;

  private:
    // For example, entry 7 with ".file" names folder_/7.file.
    fs::path kept(const Entry& entry, const char* what) const {
        return folder_ / (std::to_string(entry.id) + what);
    }
    void restored(const std::string& text) {
        ++result.restored;
        log_("RESTORE: " + text);
    }
    // A newer version counts as kept, not failed. The outcome stays Done, so the entry is marked
    // done and never retried.
    void changed(const std::string& what) {
        ++result.kept;
        log_("RESTORE: " + what + " changed since the clean: the newer one is kept.");
    }
    void failed(const std::string& what) {
        ++result.failed;
        outcome_ = Outcome::Failed;
        log_("RESTORE: Could not put back " + what + ".");
    }
    // A registry change that failed: through Wine, with what Wine said.
    void failedChange(const std::string& what) {
        failed(what);
        if (const std::string why = registry_.changeProblem(); !why.empty())
            log_("RESTORE: " + why + ".");
    }
    // Outside a batch the change is already on disk, so it is reported at once. Inside one it is
    // only Pending. pendingWhat_ is overwritten by the next Pending entry, so the caller copies it
    // right after run.
    void putBackInBatch(const std::string& what) {
        if (!registry_.inBatch()) return restored("Put back " + what);
        outcome_ = Outcome::Pending;
        pendingWhat_ = what;
    }

    void file(const Entry& entry) {
        const fs::path from = kept(entry, ".file");
        std::error_code ec;
        // symlink_status means a link at the kept name is not followed and counts as nothing kept.
        // The outcome stays Done.
        if (!fs::is_regular_file(fs::symlink_status(from, ec))) {
            log_("RESTORE: Nothing was kept of " + entry.path + ".");
            return;
        }
        const auto host = platform::hostPath(prefix_, entry.path);
        if (!host) return failed(entry.path);
        // Anything now at the name is taken to be the user's and is left there.
        if (platform::nameTaken(prefix_, entry.path)) return changed(entry.path);
        if (!putFileBack(from, *host)) return failed(entry.path);
        restored("Put back " + entry.path);
    }

    // New name free and old name taken: the rename never happened. Both free or both taken:
    // something changed since, and it is kept. Only the new name taken and the old one free leads
    // to the rename back.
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
        // When the value did not exist before the clean, was stays empty, and putting it back
        // means deleting it.
        const auto was = entry.existed ? before->value(entry.path, entry.other) : std::nullopt;
        const auto now = registry_.readValue(entry.root, entry.path, entry.other);
        // As it was before the clean: the change was never made, or a restore stopped
        // later had put it back already.
        if (sameValue(now, was)) return;
        const auto after = UndoRecord::readExport(kept(entry, ".after.reg"));
        // Only the exact value the clean left is undone. A missing .after.reg or any other value
        // counts as the user's change.
        if (!after || !sameValue(now, after->value(entry.path, entry.other))) return changed(what);
        platform::RegStatus status = platform::RegStatus::Ok;
        if (was) {
            status = registry_.setValue(entry.root, entry.path, *was, true);
        } else if (now) {
            status = registry_.deleteValue(entry.root, entry.path, entry.other);
        }
        if (status != platform::RegStatus::Ok) return failedChange(what);
        // The keys the change made go again when nothing else is in them.
        std::string made = entry.path;
        while (!made.empty() && made.find_first_not_of('\\') != std::string::npos &&
               !before->keyExists(made) && registry_.valueNames(entry.root, made).empty() &&
               registry_.subkeys(entry.root, made).empty()) {
            registry_.deleteKey(entry.root, made);
            const size_t cut = made.find_last_of('\\');
            made = cut == std::string::npos ? std::string() : made.substr(0, cut);
        }
        putBackInBatch(what);
    }

    void key(const Entry& entry) {
        const std::string what = keyName(entry.root, entry.path);
        const auto tree = UndoRecord::readExport(kept(entry, ".reg"));
        if (!tree) return failed(what);
        // If the key exists and matches the tree exactly, it was already put back. A partial match
        // is re-imported only when resuming. Anything else present is kept as the user's.
        if (registry_.keyExists(entry.root, entry.path)) {
            // Whole already: a restore stopped later had put it back.
            if (withinTree(registry_, entry.root, *tree, entry.path, true)) return;
            // A part of it is what a restore stopped half-way leaves; anything else is the
            // user's.
            if (!resumed_ || !withinTree(registry_, entry.root, *tree, entry.path, false))
                return changed(what);
        }
        if (registry_.importTree(entry.root, entry.path, *tree) != platform::RegStatus::Ok)
            return failedChange(what);
        putBackInBatch(what);
    }

    void text(const Entry& entry) {
        const auto host = platform::hostPath(prefix_, entry.path);
        if (!host) return failed(entry.path);
        const auto now = platform::readWholeFile(*host);
        struct stat keptStat {};
        // The kept copy's stat is saved so that its times can be given back to the host file.
        const auto before = entry.existed ? readRecordFile(kept(entry, ".before"), &keptStat)
                                          : std::optional<std::string>{};
        if (entry.existed && !before) return failed(entry.path);
        // When the file did not exist before the clean and is still absent, both sides are empty,
        // and nothing is done.
        if (now == before) return;  // never changed, or put back by a restore stopped later
        // What the clean's last edit left, or the one before when a kill came between them.
        const auto after = readRecordFile(kept(entry, ".after"));
        const auto previous = readRecordFile(kept(entry, ".previous"));
        // A file that is now absent, or that matches neither of the clean's edits, is the user's
        // and is left alone.
        if (!now || (now != after && now != previous)) return changed(entry.path);
        std::error_code ec;
        // With no before copy, the clean created the file, so undoing the clean removes it.
        const bool ok =
            before ? platform::writeFileAtomically(*host, *before) : fs::remove(*host, ec);
        if (!ok) return failed(entry.path);
        if (before) {
            const struct timespec times[2] = {keptStat.st_atim, keptStat.st_mtim};
            ::utimensat(AT_FDCWD, host->c_str(), times, 0);
        }
        restored("Put back " + entry.path);
    }

    const platform::Prefix& prefix_;
    platform::Registry& registry_;
    fs::path folder_;
    const RestoreLog& log_;
    // Set when the journal was resumed. Only then is a partial key taken to be a stopped restore's
    // work.
    bool resumed_ = false;
    Outcome outcome_ = Outcome::Done;
    std::string pendingWhat_;
};

RestoreResult restoreHere(const platform::Prefix& prefix, platform::Registry& registry,
                          const fs::path& folder, const RestoreLog& log) {
    RestoreResult result;
    // The record folder is checked before anything else, so an untrusted record changes nothing,
    // not even the journal.
    if (!trustedRecordFolder(folder)) {
        log("RESTORE: The undo record " + folder.filename().string() +
            " belongs to another user or others may change it: it is not restored.");
        ++result.failed;
        return result;
    }
    RestoreJournal journal(folder);
    // The journal must be writable before the first change; without it, a stopped restore could
    // not be told apart from the user's own edits.
    if (!journal.open()) {
        log("RESTORE: Could not write the restore journal in the undo record: nothing was "
            "restored.");
        ++result.failed;
        return result;
    }
    if (journal.resumed()) log("RESTORE: Finishing the restore that was stopped earlier.");
    Restorer restorer(prefix, registry, folder, log, journal.resumed());
    std::vector<Entry> entries = UndoRecord::read(folder);
    // Newest entries first, so each entry meets the state the clean left just after making it.
    std::reverse(entries.begin(), entries.end());
    // The registry changes go into one batch: each registry file is read once and written
    // once, whatever the number of keys and values put back.
    struct Pending {
        int id;
        RegRoot root;
        std::string what;
    };
    std::vector<Pending> pending;
    bool complete = true;
    registry.beginBatch();
    if (const std::string line = wineRouteLine(registry.changeRoute()); !line.empty())
        log("RESTORE: " + line);
    for (const Entry& entry : entries) {
        // Skips entries that a stopped restore already marked done.
        if (journal.done(entry.id)) continue;
        switch (restorer.run(entry)) {
            case Restorer::Outcome::Done:
                // markDone runs before the &&, so the mark is written even after an earlier
                // failure.
                complete = journal.markDone(entry.id) && complete;
                break;
            case Restorer::Outcome::Pending:
                // pendingWhat is copied now, because the next Pending entry overwrites it.
                pending.push_back({entry.id, entry.root, restorer.pendingWhat()});
                break;
            case Restorer::Outcome::Failed:
                complete = false;
                break;
        }
    }
    // Wine's message is logged further down only when the changes went through Wine.
    const bool throughWine =
        registry.changeRoute().way == platform::Registry::ChangeRoute::Way::Wine;
    // Gives one status per root. A Pending entry counts as put back, and is marked done, only if
    // its root's file was written.
    const platform::Registry::BatchResult written = registry.commitBatch();
    bool lost = false;
    for (const Pending& change : pending) {
        if (written.of(change.root) == platform::RegStatus::Ok) {
            restorer.written(change.what);
            complete = journal.markDone(change.id) && complete;
        } else {
            restorer.lost(change.what);
            complete = false;
            lost = true;
        }
    }
    if (lost && throughWine) log("RESTORE: " + registry.changeProblem() + ".");
    // Entries that failed keep the journal: the next restore of the record tries them again.
    if (complete) journal.remove();
    return restorer.result;
}

// A restore as root of a prefix that another user owns runs as that user, in a child
// process: it then changes nothing that user could not, wherever the record's entries point.
// Its log lines and result come back through a pipe.
RestoreResult restoreAsOwner(uid_t uid, gid_t gid, const platform::Prefix& prefix,
                             platform::Registry& registry, const fs::path& folder,
                             const RestoreLog& log) {
    RestoreResult result;
    int fds[2];
    // O_CLOEXEC keeps the pipe's ends out of any program the child may start.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        log("RESTORE: Could not start the restore as the prefix's owner: nothing was restored.");
        ++result.failed;
        return result;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const auto send = [&](const std::string& line) {
            const std::string text = line + "\n";
            platform::writeAll(fds[1], text.data(), text.size());
        };
        // Supplementary groups and the group must go before the user. Once the uid is no longer
        // root, the gid could not be changed. The geteuid check confirms the switch took hold.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0 || ::geteuid() != uid) {
            // Log lines go as "L " with recordField-encoded text, and the result goes as "R
            // restored kept failed". _exit leaves the parent's exit handlers and buffers alone.
            send("L " + recordField("RESTORE: Could not take on the prefix owner's identity."));
            ::_exit(1);
        }
        const RestoreResult r = restoreHere(prefix, registry, folder, [&](const std::string& line) {
            send("L " + recordField(line));
        });
        send("R " + std::to_string(r.restored) + " " + std::to_string(r.kept) + " " +
             std::to_string(r.failed));
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    // Read ends only at end of file, which comes once the child has exited. The parent's write end
    // is already closed. Interrupted reads are retried, and any other error stops reading.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    // When fork fails, child is -1. The read ends at once, no "R" line arrives, and the restore
    // counts as failed below.
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    bool reported = false;
    for (const std::string_view whole : platform::linesAtLf(text, {.wholeOnly = true})) {
        const std::string line(whole);
        if (line.starts_with("L ")) {
            if (const auto logged = recordUnfield(line.substr(2))) log(*logged);
        } else if (line.starts_with("R ") &&
                   std::sscanf(line.c_str(), "R %d %d %d", &result.restored, &result.kept,
                               &result.failed) == 3) {
            reported = true;
        }
    }
    // No result line means the identity switch failed, the child died, or fork failed.
    if (!reported) {
        log("RESTORE: Could not finish the restore as the prefix's owner.");
        ++result.failed;
    }
    return result;
}

}  // namespace

RestoreResult restoreRecord(const platform::Prefix& prefix, platform::Registry& registry,
                            const fs::path& folder, const RestoreLog& log) {
    struct stat owner {};
    // Only root switches, and only for a prefix owned by someone other than root. If stat fails,
    // the restore runs here as the current user.
    if (::geteuid() == 0 && ::stat(prefix.root().c_str(), &owner) == 0 && owner.st_uid != 0)
        return restoreAsOwner(owner.st_uid, owner.st_gid, prefix, registry, folder, log);
    return restoreHere(prefix, registry, folder, log);
}

std::string UndoRecordInfo::summary() const {
    std::string names;
    // Trojans ["A","B"] join as "A, B"; an empty list shows "-".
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
        // is_directory follows links, so is_symlink is needed to leave out links to folders.
        if (!it->is_directory(statError) || it->is_symlink(statError)) continue;
        UndoRecordInfo info;
        info.folder = it->path();
        info.name = it->path().filename().string();
        // Counts come from the record's entries. A listing error ends the loop quietly with what
        // was found.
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
        // A clean journal left in the folder marks the clean as unfinished.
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
    // A link in place of the folder would have folders elsewhere removed by their names.
    struct stat st {};
    // lstat does not follow a link at undoFolder. If it fails, nothing is removed and nothing is
    // logged.
    if (::lstat(undoFolder.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        log("The undo folder " + undoFolder.string() +
            " is not a folder of its own (a symbolic link?): no old undo records were removed.");
        return;
    }
    for (const UndoRecordInfo& record : listUndoRecords(undoFolder)) {
        // Unfinished records are never expired.
        if (record.unfinished) continue;
        std::tm tm{};
        // The name's first 15 characters must read as year, month, day, a dash, then hour, minute
        // and second. Names that do not parse are skipped.
        if (!strptime(record.name.substr(0, 15).c_str(), "%Y%m%d-%H%M%S", &tm)) continue;
        // mktime decides daylight saving itself, so local times in either season convert.
        tm.tm_isdst = -1;
        const std::time_t made = std::mktime(&tm);
        // For days = 30 the limit is 2592000 seconds. A record exactly that old is kept; one a
        // second older is removed.
        if (made == -1 || now - made <= static_cast<std::time_t>(days) * 24 * 60 * 60) continue;
        std::error_code ec;
        if (!platform::removeHostTree(record.folder))
            ec = std::make_error_code(std::errc::io_error);
        log(ec ? "Could not remove the undo record " + record.name + ": " + ec.message()
               : "Removed the undo record " + record.name + ", older than " + std::to_string(days) +
                     " days");
    }
}

}  // namespace velmora
