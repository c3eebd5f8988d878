// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/updater.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>

#include "platform/atomicfile.h"
#include "platform/files.h"
#include "platform/ownership.h"
#include "update/databasestamp.h"
#include "update/minisign.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// What the updater keeps between runs beside the database: the last check and what the
// mirror said of its signature file, so that an unchanged one is not fetched again.
constexpr const char* kStateFile = "velmora-update.state";
// The last signature text fetched, kept so that a NotModified answer can be served from it.
constexpr const char* kCachedSignature = "velmora-update.minisig";
// A download is named kPartialPrefix, then 16 characters of the signed SHA-256, then
// kPartialSuffix; see tryMirror.
constexpr const char* kPartialPrefix = "velmora-update-";
constexpr const char* kPartialSuffix = ".part";
// A signature file is four short lines; anything longer is not one.
constexpr uint64_t kMaxSignatureBytes = 4096;
// The time limit for the signature fetch, against kDatabaseSeconds for the database itself.
constexpr long kSignatureSeconds = 60;
// Long enough for the largest database over a slow line; the low-speed limit ends a stuck
// one far sooner.
constexpr long kDatabaseSeconds = 1800;

using State = std::map<std::string, std::string>;

// Each line has the form name=value and is split at its first '=', so a value may itself hold '='.
// Lines without '=' are skipped, and a later repeat of a name overwrites the earlier one. A
// missing or unreadable file gives an empty state.
State readState(const fs::path& folder) {
    State state;
    const auto text = platform::readWholeFile(folder / kStateFile);
    if (!text) return state;
    size_t start = 0;
    while (start < text->size()) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        const std::string line = text->substr(start, end - start);
        const size_t equals = line.find('=');
        if (equals != std::string::npos) state[line.substr(0, equals)] = line.substr(equals + 1);
        start = end + 1;
    }
    return state;
}

// The whole file is rewritten through writeFileAtomically each time, and the map writes the names
// sorted.
void writeState(const fs::path& folder, const State& state) {
    std::string text;
    for (const auto& [name, value] : state) text += name + "=" + value + "\n";
    platform::writeFileAtomically(folder / kStateFile, text);
}

// Local time to the minute; the format gives 16 characters, well inside the 32-byte buffer.
std::string nowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// Copies `from` to `to` through a new temporary file renamed over the name `to`: a link
// standing there is replaced, never written through.
bool copyAtomically(const fs::path& from, const fs::path& to) {
    // When the source cannot be opened, false is returned before writeFileAtomically is called.
    const platform::UniqueFd source = platform::openHostForRead(from);
    if (!source.valid()) return false;
    return platform::writeFileAtomically(to, [&](const platform::ChunkSink& put) {
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(source.get(), buffer, sizeof buffer);
            // A read cut by a signal is repeated. Any other error, or a chunk that put refuses,
            // returns false to writeFileAtomically, and end of file (0) returns true.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            if (!put(std::string_view(buffer, static_cast<size_t>(n)))) return false;
        }
    });
}

// What a killed run leaves: the temporary files of the updater's own atomic writes, and the
// copy older versions made under a fixed name. Only the updater writes these names, and it
// runs alone on a prefix.
void removeLeftovers(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        bool leftover = name == std::string(kPreviousDatabaseFile) + ".new";
        for (const char* file : {kStateFile, kCachedSignature, kPreviousDatabaseFile}) {
            leftover = leftover ||
                       (name.starts_with("." + std::string(file) + ".") && name.ends_with(".tmp"));
        }
        std::error_code ignored;
        if (leftover) fs::remove(it->path(), ignored);
    }
}

void syncFolder(const fs::path& folder) {
    // fsync on the folder makes a rename in it last through a crash; a folder that cannot be
    // opened is passed over silently.
    platform::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

class Run {
  public:
    // Run keeps references to the settings, observer and log function, so they must outlive it, as
    // runUpdate's own arguments do. The state is read once here and written back only by finish.
    Run(const UpdateSettings& settings, UpdateObserver& observer,
        const std::function<void(const std::string&)>& log)
        : settings_(settings),
          observer_(observer),
          log_(log),
          folder_(settings.programFolder),
          state_(readState(folder_)) {}

    UpdateOutcome update(bool checkOnly);
    UpdateOutcome rollback();

  private:
    // The end of a run: the log line, the state for the options' page.
    UpdateOutcome finish(int status, const std::string& sentence, bool changed = false) {
        log(sentence);
        state_["checked"] = nowText();
        state_["result"] = sentence;
        state_["status"] = std::to_string(status);
        writeState(folder_, state_);
        return {status, sentence, changed};
    }
    void log(const std::string& line) {
        if (log_) log_(line);
    }
    // Each mirror in turn; the first that gives an answer ends the search.
    std::optional<UpdateOutcome> tryMirror(const std::string& mirror, bool checkOnly);
    std::optional<std::string> fetchSignature(const std::string& mirror, std::string& error,
                                              bool& reached);
    UpdateOutcome install(const fs::path& part, const std::string& mirror);
    fs::path database() const { return folder_ / platform::kDatabaseFile; }

    const UpdateSettings& settings_;
    UpdateObserver& observer_;
    const std::function<void(const std::string&)>& log_;
    fs::path folder_;
    State state_;
    std::vector<MinisignPublicKey> keys_;
    // Empty when the present database does not load; then any signed database is accepted.
    std::optional<DatabaseStamp> installed_;
    PackageFacts offered_;
    std::string refusal_;      // why the last mirror's package was refused
    std::string unreachable_;  // why the last mirror could not be reached
};

std::optional<std::string> Run::fetchSignature(const std::string& mirror, std::string& error,
                                               bool& reached) {
    FetchRequest request;
    request.url = mirror + kSignatureFile;
    request.maxBytes = kMaxSignatureBytes;
    request.timeLimitSeconds = kSignatureSeconds;
    request.proxy = settings_.proxy;
    // The conditional headers are sent only when the cached text can be read and came from this
    // same mirror; otherwise the whole file is asked for.
    const auto cached = platform::readWholeFile(folder_ / kCachedSignature);
    if (cached && state_["signature.mirror"] == mirror) {
        request.etag = state_["signature.etag"];
        request.lastModified = state_["signature.modified"];
    }
    FetchResult result = fetchFromMirror(request);
    // Any kind but Unreachable means the mirror answered, so tryMirror counts a failure as a
    // refusal rather than as unreachable.
    reached = result.kind != FetchResult::Kind::Unreachable;
    if (result.kind == FetchResult::Kind::NotModified && cached) return *cached;
    if (result.kind != FetchResult::Kind::Done) {
        error = result.error;
        return std::nullopt;
    }
    // The cache and its headers change only on a full answer; an empty etag or date from the
    // server clears the old one, so the next request goes without it.
    platform::writeFileAtomically(folder_ / kCachedSignature, result.body);
    state_["signature.mirror"] = mirror;
    state_["signature.etag"] = result.etag;
    state_["signature.modified"] = result.lastModified;
    return result.body;
}

std::optional<UpdateOutcome> Run::tryMirror(const std::string& mirror, bool checkOnly) {
    observer_.stage("Asking " + mirror + " for its signature...");
    std::string error;
    bool reached = false;
    const auto text = fetchSignature(mirror, error, reached);
    if (!text) {
        log("The mirror " + mirror + " could not be used: " + error + ".");
        // Only the last reason of each kind is kept, and the loop in update goes on to the next
        // mirror.
        if (!reached) unreachable_ = error;
        if (reached)
            refusal_ = "The mirror " + mirror + " has no usable signature file: " + error + ".";
        return std::nullopt;
    }
    auto refuse = [&](const std::string& why) -> std::optional<UpdateOutcome> {
        refusal_ = "The database of " + mirror + " was refused: " + why + ".";
        log(refusal_);
        return std::nullopt;
    };
    const auto signature = parseSignature(*text, error);
    if (!signature) return refuse("its signature file is damaged (" + error + ")");
    const MinisignPublicKey* key = nullptr;
    // Matched by key id alone; if two trusted keys share an id, the last one loaded is used.
    for (const MinisignPublicKey& candidate : keys_) {
        if (candidate.keyId == signature->keyId) key = &candidate;
    }
    if (!key) {
        return refuse("it is signed with key " + keyIdText(signature->keyId) +
                      ", which is not a trusted key");
    }
    // The trusted comment carries the offered package's facts, so it is verified before
    // parseTrustedComment reads them.
    if (auto why = verifyTrustedComment(*signature, *key)) return refuse(*why);
    const auto facts = parseTrustedComment(signature->trustedComment, error);
    if (!facts) return refuse(error);
    offered_ = *facts;

    // A newer stamp is fetched, an older one is refused and the next mirror tried, and an equal
    // one ends the run as up to date. Without a loadable installed database every signed one goes
    // on to the download.
    if (installed_ && !isNewer(offered_.stamp, *installed_)) {
        if (isNewer(*installed_, offered_.stamp)) {
            return refuse("it offers " + stampText(offered_.stamp) + ", older than the installed " +
                          stampText(*installed_));
        }
        return finish(kUpdateOk, "The database is up to date (" + stampText(*installed_) + ").");
    }
    // Check mode stops here, before anything is downloaded or any partial file is touched.
    if (checkOnly) {
        return finish(kUpdateOk, "A newer database is available: " + stampText(offered_.stamp) +
                                     " (" + trojanCountText(offered_.stamp.trojans) + ").");
    }

    // The download goes beside the database under a name of its hash, so that a cut one is
    // resumed only for the same file, from any mirror.
    const std::string partName = kPartialPrefix + offered_.sha256.substr(0, 16) + kPartialSuffix;
    std::error_code ec;
    // Partial downloads of any other hash are stale and removed, so at most this one remains.
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(kPartialPrefix) && name.ends_with(kPartialSuffix) &&
            name != partName) {
            fs::remove(entry.path(), ec);
        }
    }
    const fs::path part = folder_ / partName;
    // Only a download of ours is resumed: anything else under its name (a link) goes.
    const fs::file_status partStatus = fs::symlink_status(part, ec);
    if (fs::exists(partStatus) && !fs::is_regular_file(partStatus)) fs::remove(part, ec);
    // An empty file counts as a fresh start. partStatus is from before any removal, and a removed
    // entry was not regular, so it cannot count as resuming.
    const bool resuming = fs::is_regular_file(partStatus) && fs::file_size(part, ec) > 0;
    observer_.stage(resuming ? "Resuming the download of " + stampText(offered_.stamp) + "..."
                             : "Downloading " + stampText(offered_.stamp) + "...");
    FetchRequest request;
    request.url = mirror + platform::kDatabaseFile;
    request.destination = part;
    // Resume is always asked: with no file or an empty one the body starts at 0, and maxBytes
    // holds it to the signed size.
    request.resume = true;
    request.maxBytes = offered_.size;
    request.timeLimitSeconds = kDatabaseSeconds;
    request.proxy = settings_.proxy;
    request.progress = [this](uint64_t done, uint64_t total) { observer_.progress(done, total); };
    // A download that was complete when the run before ended needs no request at all.
    const bool complete = resuming && fs::file_size(part, ec) == offered_.size;
    const FetchResult result = complete ? FetchResult{FetchResult::Kind::Done, {}, {}, {}, {}, true}
                                        : fetchFromMirror(request);
    // A failure to write the file here ends the whole run rather than trying the next mirror.
    if (result.kind == FetchResult::Kind::Local) {
        return finish(kUpdateRefused,
                      "The database could not be downloaded: " + result.error + ".");
    }
    if (result.kind != FetchResult::Kind::Done) {
        log("The download from " + mirror + " stopped: " + result.error + ".");
        // An unreachable or broken transfer keeps the part for the next mirror or run to resume; a
        // refusal deletes it and records the sentence that update reports if no mirror succeeds.
        unreachable_ = result.error;
        if (result.kind == FetchResult::Kind::Refused) {
            fs::remove(part, ec);
            refusal_ =
                "The database of " + mirror + " could not be downloaded: " + result.error + ".";
        }
        return std::nullopt;
    }
    if (result.resumed) log("The download from " + mirror + " was resumed where it had stopped.");
    observer_.stage("Checking the new database...");
    // The checks run cheapest first: the size, the SHA-256 against the signed value, the signature
    // over the file's digest, then loading the file and matching its header to the signed stamp.
    // The first failure gives the reason.
    const auto checked = [&]() -> std::optional<std::string> {
        const uint64_t size = fs::file_size(part, ec);
        if (ec || size != offered_.size) {
            return "its size is " + std::to_string(size) + " bytes, not the signed " +
                   std::to_string(offered_.size);
        }
        const auto sha = fileSha256(part);
        if (!sha || *sha != offered_.sha256)
            return std::string("its SHA-256 is not the signed one");
        const auto digest = fileDigest(part);
        if (!digest) return std::string("it cannot be read");
        if (auto why = verifySignature(*signature, *key, *digest)) return why;
        std::string loadError;
        const auto stamp = inspectDatabase(part, loadError);
        if (!stamp) return "it does not load: " + loadError;
        if (stamp->version != offered_.stamp.version ||
            stamp->modified != offered_.stamp.modified ||
            stamp->trojans != offered_.stamp.trojans) {
            return "its header says " + stampText(*stamp) + " (" + trojanCountText(stamp->trojans) +
                   "), not what it is signed as";
        }
        return std::nullopt;
    }();
    // A download that fails any check is deleted, so it is never resumed, and refuse lets the next
    // mirror be tried.
    if (checked) {
        fs::remove(part, ec);
        return refuse(*checked);
    }
    return install(part, mirror);
}

UpdateOutcome Run::install(const fs::path& part, const std::string& mirror) {
    // The log line names the old database by the part of its stampText before the first comma,
    // with its trojan count.
    std::error_code ec;
    const std::string before =
        installed_ ? stampText(*installed_).substr(0, stampText(*installed_).find(',')) + " (" +
                         trojanCountText(installed_->trojans) + ")"
                   : "an unreadable database";
    // The checked download itself: a link put in its place is not followed.
    const platform::UniqueFd fd(
        ::open(part.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    // The open above uses O_NOFOLLOW, so a link at the name fails, and O_NONBLOCK, so a FIFO put
    // there does not block the open; fstat then demands a regular file.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        fs::remove(part, ec);
        return finish(kUpdateRefused, "The database could not be updated: the download " +
                                          part.string() + " was replaced while it was checked.");
    }
    // A database that may not be on the disk must not replace one that is.
    if (settings_.flush(fd.get()) != 0) {
        const std::string why = std::strerror(errno);
        fs::remove(part, ec);
        return finish(kUpdateRefused, "The database could not be updated: " + part.string() +
                                          " could not be written to the disk: " + why + ".");
    }
    // The previous database is copied, not moved, so a valid database stays at its name until the
    // rename below replaces it in one step; rollback relies on this copy.
    if (fs::exists(database(), ec) &&
        !copyAtomically(database(), folder_ / kPreviousDatabaseFile)) {
        fs::remove(part, ec);
        return finish(kUpdateRefused,
                      "The database could not be updated: the previous one could "
                      "not be kept as " +
                          std::string(kPreviousDatabaseFile) + ".");
    }
    // Run as root on a person's prefix, the database stays theirs.
    platform::adoptFolderOwner(fd.get(), part);
    // A rename within the folder replaces the database in one step, so readers see either the old
    // file or the new one, never part of one.
    fs::rename(part, database(), ec);
    if (ec) {
        fs::remove(part, ec);
        return finish(kUpdateRefused, "The database could not be updated: " + ec.message() + ".");
    }
    // Makes the rename itself last on the disk; the file's contents were flushed above.
    syncFolder(folder_);
    log("Database updated from " + before + " to v" + offered_.stamp.version + " (" +
        trojanCountText(offered_.stamp.trojans) + ") from " + mirror);
    return finish(kUpdateOk,
                  "The database was updated to " + stampText(offered_.stamp) + " (" +
                      trojanCountText(offered_.stamp.trojans) + ").",
                  true);
}

UpdateOutcome Run::update(bool checkOnly) {
    // Keys are loaded first: without one nothing could be accepted, so no mirror is asked.
    keys_ = loadTrustedKeys(settings_.keyFolders, [this](const std::string& line) { log(line); });
    if (keys_.empty()) {
        std::string places;
        for (const TrustedKeyFolder& place : settings_.keyFolders) {
            // The places are joined with " or ", in the order trustedKeyFolders gives them.
            places += (places.empty() ? "" : " or ") + place.folder.string();
        }
        return finish(kUpdateRefused,
                      "No trusted key is installed, so no database can be accepted: put the "
                      "mirror's public key (a minisign .pub file) into " +
                          places + ".");
    }
    std::string error;
    installed_ = readDatabaseStamp(database(), error);
    if (!installed_)
        log("The installed database does not load (" + error + "): any signed one will do.");
    if (settings_.mirrors.empty()) {
        return finish(kUpdateUnreachable, "No mirror is set in the options.");
    }
    for (const std::string& mirror : settings_.mirrors) {
        if (auto outcome = tryMirror(mirror, checkOnly)) return *outcome;
    }
    // A refusal outranks unreachability: with one mirror refusing and another unreachable, the run
    // exits with kUpdateRefused and the last refusal's sentence.
    if (!refusal_.empty()) return finish(kUpdateRefused, refusal_);
    return finish(kUpdateUnreachable, (settings_.mirrors.size() == 1
                                           ? "The mirror could not be reached: "
                                           : "None of the mirrors could be reached; the last: ") +
                                          unreachable_ + ".");
}

UpdateOutcome Run::rollback() {
    const fs::path previous = folder_ / kPreviousDatabaseFile;
    std::error_code ec;
    if (!fs::exists(previous, ec)) {
        return finish(kUpdateRefused, "There is no previous database to go back to.");
    }
    std::string error;
    // The previous database must load before anything is moved, so an unusable one never takes the
    // database's place.
    const auto stamp = inspectDatabase(previous, error);
    if (!stamp)
        return finish(kUpdateRefused, "The previous database does not load: " + error + ".");
    // The present one becomes the previous one, so that a rollback can itself be undone.
    const fs::path swap = folder_ / "velmora.vdb.rollback";
    // Three renames swap the two files through a third name: with B as the database and A as the
    // previous one, afterwards the database is A and the previous one B, and a second rollback
    // returns to B. Without a present database the previous one simply takes its place.
    fs::rename(previous, swap, ec);
    if (!ec && fs::exists(database())) fs::rename(database(), previous, ec);
    if (!ec) fs::rename(swap, database(), ec);
    if (ec)
        return finish(kUpdateRefused,
                      "The database could not be rolled back: " + ec.message() + ".");
    syncFolder(folder_);
    return finish(kUpdateOk,
                  "The database was rolled back to " + stampText(*stamp) + " (" +
                      trojanCountText(stamp->trojans) + ").",
                  true);
}

}  // namespace

UpdateOutcome runUpdate(const UpdateSettings& settings, UpdateMode mode, UpdateObserver& observer,
                        const std::function<void(const std::string&)>& log) {
    // Leftovers are removed before the state is read; the caller holds the prefix's updater lock,
    // so no other run's temporary files are among them.
    removeLeftovers(settings.programFolder);
    Run run(settings, observer, log);
    return mode == UpdateMode::Rollback ? run.rollback() : run.update(mode == UpdateMode::Check);
}

std::vector<std::string> splitMirrors(const std::string& text) {
    std::vector<std::string> mirrors;
    size_t start = 0;
    // `<=` lets the piece after a final ';' be examined, and empty pieces are dropped. For example
    // " a ; b/;;" gives "a/" and "b/", and an empty text gives none.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string mirror = text.substr(start, end - start);
        while (!mirror.empty() && std::isspace(static_cast<unsigned char>(mirror.back())))
            mirror.pop_back();
        size_t first = 0;
        while (first < mirror.size() && std::isspace(static_cast<unsigned char>(mirror[first])))
            ++first;
        mirror.erase(0, first);
        if (!mirror.empty()) {
            // Each mirror ends in '/', because file names are appended to it directly.
            if (mirror.back() != '/') mirror += '/';
            mirrors.push_back(mirror);
        }
        start = end + 1;
    }
    return mirrors;
}

LastCheck readLastCheck(const fs::path& programFolder) {
    State state = readState(programFolder);
    // Names missing from the state give empty strings.
    return {state["checked"], state["result"]};
}

}  // namespace velmora
