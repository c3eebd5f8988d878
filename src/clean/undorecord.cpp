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

namespace velmora {

namespace fs = std::filesystem;
using platform::RegRoot;

namespace {

constexpr const char* kIndexFile = "undo.txt";
// Exports say which file they came from only for the reader; keys are kept relative to the
// root handle named in the entry.
constexpr const char* kExportRoot = "REGISTRY\\Machine";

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
    if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto data = platform::readWholeFile(from);
    if (!data || !platform::writeFileAtomically(to, *data)) return false;
    ::chmod(to.c_str(), st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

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

UndoRecord::UndoRecord(const platform::Prefix& prefix, platform::Registry& registry,
                       fs::path folder)
    : prefix_(prefix), registry_(registry), folder_(std::move(folder)) {
    // A finished run's record may be reopened (its journal resumed): go on after its entries.
    for (const Entry& entry : read(folder_)) next_ = std::max(next_, entry.id + 1);
}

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

std::string UndoRecord::exportFile(int id, const char* what) const {
    return std::to_string(id) + what;
}

UndoRecord::Outcome UndoRecord::keepFile(const std::string& winPath) {
    const auto host = platform::hostPath(prefix_, winPath);
    if (!host) return Outcome::ChangeFailed;
    // A file or a link, as the cleaner removes them; never a folder.
    struct stat st {};
    if (::lstat(host->c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
        return Outcome::ChangeFailed;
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
        fs::remove(kept, ec);
        return Outcome::RecordFailed;
    }
    return platform::deleteFile(prefix_, winPath) ? Outcome::Done : Outcome::ChangeFailed;
}

bool UndoRecord::noteMove(const std::string& from, const std::string& to) {
    return append(std::string(kindName(Entry::Kind::Move)) + " " + std::to_string(next_++) + " " +
                  recordField(from) + " " + recordField(to));
}

std::optional<int> UndoRecord::keepValue(RegRoot root, const std::string& key,
                                         const std::string& name) {
    const int id = next_++;
    platform::RegistryFile before = platform::RegistryFile::newFile(kExportRoot);
    const auto value = registry_.readValue(root, key, name);
    // The deepest key that is there: a restore removes the keys the change made below it.
    std::string there = key;
    while (!there.empty() && !registry_.keyExists(root, there)) {
        const size_t cut = there.find_last_of('\\');
        there = cut == std::string::npos ? std::string() : there.substr(0, cut);
    }
    if (!there.empty()) before.createKey(there, std::time(nullptr));
    if (value) before.setValue(key, *value, true, std::time(nullptr));
    if (!platform::writeFileAtomically(folder_ / exportFile(id, ".before.reg"), before.serialize()))
        return std::nullopt;
    Entry entry;
    entry.kind = Entry::Kind::Value;
    entry.id = id;
    entry.root = root;
    entry.path = key;
    entry.other = name;
    entry.existed = value.has_value();
    if (!append(std::string("value ") + std::to_string(id) + " " +
                std::to_string(static_cast<uint32_t>(root)) + " " + recordField(key) + " " +
                recordField(name) + (value ? " 1" : " 0")))
        return std::nullopt;
    values_.emplace_back(id, entry);
    return id;
}

void UndoRecord::valueChanged(int id) {
    for (const auto& [valueId, entry] : values_) {
        if (valueId != id) continue;
        platform::RegistryFile after = platform::RegistryFile::newFile(kExportRoot);
        after.createKey(entry.path, std::time(nullptr));
        if (const auto value = registry_.readValue(entry.root, entry.path, entry.other)) {
            after.setValue(entry.path, *value, true, std::time(nullptr));
        }
        // Without it a restore finds the value changed and leaves it: nothing is lost.
        platform::writeFileAtomically(folder_ / exportFile(id, ".after.reg"), after.serialize());
    }
}

bool UndoRecord::keepKey(RegRoot root, const std::string& key) {
    const int id = next_++;
    platform::RegistryFile tree = platform::RegistryFile::newFile(kExportRoot);
    exportTree(registry_, root, key, tree);
    return platform::writeFileAtomically(folder_ / exportFile(id, ".reg"), tree.serialize()) &&
           append("key " + std::to_string(id) + " " + std::to_string(static_cast<uint32_t>(root)) +
                  " " + recordField(key));
}

bool UndoRecord::keepText(const fs::path& host) {
    for (const auto& [file, id] : texts_) {
        if (file == host) return true;  // kept before the run's first edit
    }
    const auto winPath = platform::windowsPath(prefix_, host);
    if (!winPath) return false;
    const int id = next_++;
    std::error_code ec;
    const bool existed = fs::exists(host, ec);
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
    if (!append("text " + std::to_string(id) + " " + recordField(*winPath) +
                (existed ? " 1" : " 0")))
        return false;
    texts_.emplace_back(host, id);
    return true;
}

void UndoRecord::textChanged(const fs::path& host) {
    for (const auto& [file, id] : texts_) {
        if (file != host) continue;
        if (const auto text = platform::readWholeFile(host)) {
            platform::writeFileAtomically(folder_ / exportFile(id, ".after"), *text);
        }
    }
}

bool UndoRecord::noteRestart(const std::string& winPath) {
    return append("restart " + std::to_string(next_++) + " " + recordField(winPath));
}

std::vector<UndoRecord::Entry> UndoRecord::read(const fs::path& folder) {
    std::vector<Entry> entries;
    const auto text = platform::readWholeFile(folder / kIndexFile);
    if (!text) return entries;
    size_t at = 0;
    while (true) {
        const size_t end = text->find('\n', at);
        if (end == std::string::npos) break;  // a line cut short names no entry
        std::istringstream in(text->substr(at, end - at));
        at = end + 1;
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
        const auto root = [&](size_t i) {
            return i < w.size() && w[i].find_first_not_of("0123456789") == std::string::npos &&
                           w[i].size() <= 10
                       ? static_cast<RegRoot>(std::stoul(w[i]))
                       : RegRoot::None;
        };
        std::optional<std::string> a, b;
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
        if (!a || !b) continue;
        entry.path = *a;
        entry.other = *b;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<platform::RegistryFile> UndoRecord::readExport(const fs::path& file) {
    const auto text = platform::readWholeFile(file);
    if (!text) return std::nullopt;
    return platform::RegistryFile::parse(*text);
}

}  // namespace velmora
