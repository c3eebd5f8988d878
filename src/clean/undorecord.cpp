// SPDX-License-Identifier: GPL-3.0-or-later
#include "clean/undorecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "environment/paths.h"
#include "environment/windowsfiles.h"
#include "platform/atomicfile.h"
#include "platform/files.h"
#include "platform/ownership.h"
#include "platform/textlines.h"

namespace velmora {

namespace fs = std::filesystem;
using platform::RegRoot;

namespace {

// The index of entries, which grows by one flushed line per entry.
constexpr const char* kIndexFile = "undo.txt";
// Exports say which file they came from only for the reader; keys are kept relative to the
// root handle named in the entry.
constexpr const char* kExportRoot = "REGISTRY\\Machine";

// The first word of each index line; read() recognises the same words. "?" is only reached for a
// value outside the enumeration.
const char* kindName(UndoRecord::Entry::Kind kind) {
    using Kind = UndoRecord::Entry::Kind;
    switch (kind) {
        case Kind::File:
            return "file";
        case Kind::Move:
            return "move";
        case Kind::Value:
            return "value";
        case Kind::Key:
            return "key";
        case Kind::Text:
            return "text";
        case Kind::Restart:
            return "restart";
    }
    return "?";
}

// Depth first: the key is created, then each value that can still be read is copied, then each
// subkey is exported under the path key\sub. Every key and value is stamped with the current time.
void exportTree(platform::Registry& registry, RegRoot root, const std::string& key,
                platform::RegistryFile& out) {
    out.createKey(key, std::time(nullptr));
    for (const std::string& name : registry.valueNames(root, key)) {
        if (const auto value = registry.readValue(root, key, name)) {
            out.setValue(key, *value, true, std::time(nullptr));
        }
    }
    for (const std::string& sub : registry.subkeys(root, key)) {
        exportTree(registry, root, key + "\\" + sub, out);
    }
}

// Copies a file with its mode and times, flushed, for a record on another file system.
bool copyKeepingTimes(const fs::path& from, const fs::path& to) {
    struct stat st {};
    // lstat, so that a link is not copied as its target; only a regular file is copied.
    if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto data = platform::readWholeFile(from);
    if (!data || !platform::writeFileAtomically(to, *data)) return false;
    ::chmod(to.c_str(), st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Owned by the running user or root, and writable by no one else.
bool trustedOwner(const struct stat& st) {
    // The owner must be the effective user or root. Group write is allowed only when the group is
    // the effective group: for example, a root file with mode 0664 and another group is refused.
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
    if (st.st_mode & S_IWOTH) return false;
    return !(st.st_mode & S_IWGRP) || st.st_gid == ::getegid();
}

}  // namespace

std::optional<std::string> readRecordFile(const fs::path& file, struct stat* status) {
    // O_NOFOLLOW refuses a link as the last component, and O_NONBLOCK stops a FIFO from blocking
    // the open before fstat rejects it. The checks below run on the open descriptor, so the file
    // checked is the file read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> data;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && trustedOwner(st)) {
        std::string text;
        char buffer[65536];
        // Reads in 64 KiB chunks; a chunk shorter than the buffer is taken as the end of the file.
        for (size_t n; (n = platform::readFull(fd, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, n);
            if (n < sizeof buffer) break;
        }
        // Fewer bytes than the file holds: a read error, not the file.
        if (text.size() >= static_cast<size_t>(st.st_size)) data = std::move(text);
    }
    ::close(fd);
    // The status is given back only when the data is.
    if (data && status) *status = st;
    return data;
}

bool trustedRecordFolder(const fs::path& folder) {
    struct stat st {};
    // lstat, so a link to a folder is refused.
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && trustedOwner(st);
}

// The leading '=' keeps even an empty text a non-empty word, so a line still splits into its
// fields at blanks. Example: "a b%" becomes "=a%20b%25".
std::string recordField(const std::string& text) {
    std::string out = "=";
    for (const unsigned char c : text) {
        if (c == '%' || c <= ' ' || c == 0x7f) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Reverses recordField: the text must start with '=', and each '%' must be followed by two hex
// digits. For example, "=a%20b" gives "a b", while "=%4" gives nullopt.
std::optional<std::string> recordUnfield(const std::string& text) {
    if (text.empty() || text[0] != '=') return std::nullopt;
    std::string out;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const std::string hex = text.substr(i + 1, 2);
        if (!std::isxdigit(static_cast<unsigned char>(hex[0])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[1])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(hex, nullptr, 16));
        i += 2;
    }
    return out;
}

// ids go on after the highest id already written, and texts_ is rebuilt from the earlier Text
// entries so that keepText treats their files as already kept. A Text entry whose path has no host
// path is left out.
UndoRecord::UndoRecord(const platform::Prefix& prefix, platform::Registry& registry,
                       fs::path folder)
    : prefix_(prefix), registry_(registry), folder_(std::move(folder)) {
    // A finished run's record may be reopened (its journal resumed): go on after its entries.
    earlier_ = read(folder_);
    for (const Entry& entry : earlier_) {
        next_ = std::max(next_, entry.id + 1);
        if (entry.kind != Entry::Kind::Text) continue;
        if (const auto host = platform::hostPath(prefix_, entry.path))
            texts_.emplace_back(*host, entry.id);
    }
}

// A linear search for the first entry that matches in kind, root, path and other.
std::optional<UndoRecord::Entry> UndoRecord::earlier(Entry::Kind kind, RegRoot root,
                                                     const std::string& path,
                                                     const std::string& other) const {
    for (const Entry& entry : earlier_) {
        if (entry.kind == kind && entry.root == root && entry.path == path && entry.other == other)
            return entry;
    }
    return std::nullopt;
}

// With O_APPEND each line lands at the end; fsync returns only once the line is on disk, so the
// caller's change follows a recorded entry.
bool UndoRecord::append(const std::string& line) {
    const fs::path file = folder_ / kIndexFile;
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    platform::adoptFolderOwner(fd, file);
    const std::string text = line + "\n";
    const bool ok = platform::writeAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// For example, id 12 with ".file" gives "12.file".
std::string UndoRecord::exportFile(int id, const char* what) const {
    return std::to_string(id) + what;
}

// The line is appended before the file is moved, so an entry may name a file that was never kept,
// but a kept file always has its entry. A rename is tried first; across file systems the file is
// copied and the original deleted. ChangeFailed means the file could not be found or removed;
// RecordFailed means the line or the copy failed.
UndoRecord::Outcome UndoRecord::keepFile(const std::string& winPath) {
    const auto host = platform::hostPath(prefix_, winPath);
    if (!host) return Outcome::ChangeFailed;
    // A file or a link, as the cleaner removes them; never a folder.
    struct stat st {};
    if (::lstat(host->c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
        return Outcome::ChangeFailed;
    // The id is used up even when the append fails.
    const int id = next_++;
    if (!append(std::string(kindName(Entry::Kind::File)) + " " + std::to_string(id) + " " +
                recordField(winPath)))
        return Outcome::RecordFailed;
    const fs::path kept = folder_ / exportFile(id, ".file");
    std::error_code ec;
    fs::rename(*host, kept, ec);
    if (!ec) return Outcome::Done;
    if (ec != std::errc::cross_device_link) return Outcome::ChangeFailed;
    if (!copyKeepingTimes(*host, kept)) {
        // A copy that failed part-way is not left in the record.
        fs::remove(kept, ec);
        return Outcome::RecordFailed;
    }
    if (platform::deleteFile(prefix_, winPath)) return Outcome::Done;
    // The file stays where it was: a copy kept would be put back over it by a restore, which
    // would then take the file for one changed since the clean.
    fs::remove(kept, ec);
    return Outcome::ChangeFailed;
}

bool UndoRecord::noteMove(const std::string& from, const std::string& to) {
    // A move already noted by an earlier try is not noted twice.
    if (earlier(Entry::Kind::Move, RegRoot::None, from, to)) return true;
    return append(std::string(kindName(Entry::Kind::Move)) + " " + std::to_string(next_++) + " " +
                  recordField(from) + " " + recordField(to));
}

bool UndoRecord::keepValue(RegRoot root, const std::string& key, const std::string& name,
                           const std::optional<platform::RegValue>& after) {
    // Tried before: the first try kept the value as the clean found it.
    if (earlier(Entry::Kind::Value, root, key, name)) return true;
    const int id = next_++;
    platform::RegistryFile before = platform::RegistryFile::newFile(kExportRoot);
    const auto value = registry_.readValue(root, key, name);
    // The deepest key that is there: a restore removes the keys the change made below it.
    std::string there = key;
    // For "A\B\C" when only A exists: "A\B", then "A", which exists. When none exists, the loop
    // ends empty and no key is kept.
    while (!there.empty() && !registry_.keyExists(root, there)) {
        const size_t cut = there.find_last_of('\\');
        there = cut == std::string::npos ? std::string() : there.substr(0, cut);
    }
    if (!there.empty()) before.createKey(there, std::time(nullptr));
    if (value) before.setValue(key, *value, true, std::time(nullptr));
    platform::RegistryFile changed = platform::RegistryFile::newFile(kExportRoot);
    changed.createKey(key, std::time(nullptr));
    if (after) {
        // The name given is used, whatever name `after` carries.
        platform::RegValue named = *after;
        named.name = name;
        changed.setValue(key, named, true, std::time(nullptr));
    }
    // Both exports are in place before the line is written, so a line only names complete files.
    if (!platform::writeFileAtomically(folder_ / exportFile(id, ".before.reg"),
                                       before.serialize()) ||
        !platform::writeFileAtomically(folder_ / exportFile(id, ".after.reg"), changed.serialize()))
        return false;
    return append(std::string("value ") + std::to_string(id) + " " +
                  std::to_string(static_cast<uint32_t>(root)) + " " + recordField(key) + " " +
                  recordField(name) + (value ? " 1" : " 0"));
}

bool UndoRecord::keepKey(RegRoot root, const std::string& key) {
    if (earlier(Entry::Kind::Key, root, key, "")) return true;
    const int id = next_++;
    platform::RegistryFile tree = platform::RegistryFile::newFile(kExportRoot);
    // The whole tree is exported before the line that names it is written.
    exportTree(registry_, root, key, tree);
    return platform::writeFileAtomically(folder_ / exportFile(id, ".reg"), tree.serialize()) &&
           append("key " + std::to_string(id) + " " + std::to_string(static_cast<uint32_t>(root)) +
                  " " + recordField(key));
}

bool UndoRecord::keepText(const fs::path& host, const std::string& after) {
    // For a file edited before in this run, the last .after becomes .previous and is then replaced
    // by the new content; when .after cannot be read, no .previous is written.
    for (const auto& [file, id] : texts_) {
        // Kept before the run's first edit. What the last edit left stays known until this
        // one is made: a restore after a kill in between finds either.
        if (file != host) continue;
        const fs::path last = folder_ / exportFile(id, ".after");
        const auto text = readRecordFile(last);
        return (!text ||
                platform::writeFileAtomically(folder_ / exportFile(id, ".previous"), *text)) &&
               platform::writeFileAtomically(last, after);
    }
    // The line needs the Windows path; a host file outside the prefix is not kept.
    const auto winPath = platform::windowsPath(prefix_, host);
    if (!winPath) return false;
    const int id = next_++;
    std::error_code ec;
    const bool existed = fs::exists(host, ec);
    // A missing file is recorded with 0, so a restore knows the file did not exist; an existing
    // file's content goes to .before along with its access and modification times.
    if (existed) {
        const auto text = platform::readWholeFile(host);
        const fs::path before = folder_ / exportFile(id, ".before");
        if (!text || !platform::writeFileAtomically(before, *text)) return false;
        // Its times too, so that a restore gives the file back as it was.
        struct stat st {};
        if (::stat(host.c_str(), &st) == 0) {
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(AT_FDCWD, before.c_str(), times, 0);
        }
    }
    if (!platform::writeFileAtomically(folder_ / exportFile(id, ".after"), after) ||
        !append("text " + std::to_string(id) + " " + recordField(*winPath) +
                (existed ? " 1" : " 0")))
        return false;
    // The file is registered only after its line is written, so a failed try keeps it again next
    // time.
    texts_.emplace_back(host, id);
    return true;
}

bool UndoRecord::noteRestart(const std::string& winPath) {
    // No earlier check here: each call adds a line.
    return append("restart " + std::to_string(next_++) + " " + recordField(winPath));
}

std::vector<UndoRecord::Entry> UndoRecord::read(const fs::path& folder) {
    std::vector<Entry> entries;
    const auto text = readRecordFile(folder / kIndexFile);
    if (!text) return entries;
    // A line cut short names no entry.
    for (const std::string_view line : platform::linesAtLf(*text, {.wholeOnly = true})) {
        std::istringstream in{std::string(line)};
        std::vector<std::string> w;
        for (std::string word; in >> word;) w.push_back(word);
        if (w.size() < 3 || w[1].find_first_not_of("0123456789") != std::string::npos ||
            w[1].size() > 9)
            continue;
        Entry entry;
        entry.id = std::stoi(w[1]);
        const auto field = [&](size_t i) {
            return i < w.size() ? recordUnfield(w[i]) : std::nullopt;
        };
        // A root must be at most 10 digits; any other word gives RegRoot::None.
        const auto root = [&](size_t i) {
            return i < w.size() && w[i].find_first_not_of("0123456789") == std::string::npos &&
                           w[i].size() <= 10
                       ? static_cast<RegRoot>(std::stoul(w[i]))
                       : RegRoot::None;
        };
        std::optional<std::string> a, b;
        // Kinds with a single path get an empty `other`, so that it matches the "" that earlier()
        // is given for them.
        if (w[0] == "file" || w[0] == "restart") {
            entry.kind = w[0] == "file" ? Entry::Kind::File : Entry::Kind::Restart;
            a = field(2);
            b = "";
        } else if (w[0] == "move") {
            entry.kind = Entry::Kind::Move;
            a = field(2);
            b = field(3);
        } else if (w[0] == "value" && w.size() == 6) {
            entry.kind = Entry::Kind::Value;
            entry.root = root(2);
            a = field(3);
            b = field(4);
            entry.existed = w[5] == "1";
        } else if (w[0] == "key") {
            entry.kind = Entry::Kind::Key;
            entry.root = root(2);
            a = field(3);
            b = "";
        } else if (w[0] == "text" && w.size() == 4) {
            entry.kind = Entry::Kind::Text;
            a = field(2);
            b = "";
            entry.existed = w[3] == "1";
        }
        // A field without its '=' or with a bad %XX also drops the line.
        if (!a || !b) continue;
        entry.path = *a;
        entry.other = *b;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<platform::RegistryFile> UndoRecord::readExport(const fs::path& file) {
    // The same ownership and regular-file checks as for the index; the parse result is returned as
    // given.
    const auto text = readRecordFile(file);
    if (!text) return std::nullopt;
    return platform::RegistryFile::parse(*text);
}

}  // namespace velmora
