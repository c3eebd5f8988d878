// SPDX-License-Identifier: GPL-3.0-or-later
// HiveRegistry: the hives of a Windows installation behind Windows' root keys, through
// libhivex. Each hive stays open while its file is unchanged on disk; a change is made under
// a lock, first in memory, then the hive is backed up (once) and replaced by the committed
// copy.

#include "registry/hiveregistry.h"

#include <fcntl.h>
#include <hivex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/atomicfile.h"
#include "platform/files.h"
#include "registry/regformat.h"

namespace fs = std::filesystem;

namespace velmora::platform {

namespace {

namespace rf = regformat;

// Windows keeps larger data in "big data" records, which hivex does not write: a key holding
// such a value is never rewritten, so that the value is not stored in a form Windows misreads.
constexpr size_t kLargestCellData = 16344;
// REG_LINK is type 6. Following at most kMaxLinkHops links in a row ends any cycle of links.
constexpr uint32_t kRegLink = 6;
constexpr int kMaxLinkHops = 4;

// Deleter that closes a hive handle through hivex_close.
struct HiveCloser {
    void operator()(hive_h* h) const { hivex_close(h); }
};
using HivePtr = std::unique_ptr<hive_h, HiveCloser>;

// hivex returns arrays and strings allocated with malloc, which are released here with free.
struct Freer {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Freer>;

// Names as hivex takes them: UTF-8. The callers' names are UTF-8 too, but a byte that starts
// no UTF-8 sequence stands for the code point of the same number, as everywhere in the
// registry.
std::string ansiToUtf8(std::string_view ansi) {
    return rf::toAnsi(rf::toUnits(ansi));
}

// The names hivex returns are passed on unchanged.
std::string utf8ToAnsi(std::string_view utf8) {
    return std::string(utf8);
}

// Only ASCII letters fold; bytes from 0x80 up compare exactly.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Names must have equal length and equal bytes apart from ASCII case: "Software" matches
// "SOFTWARE", but a non-ASCII letter matches only itself.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

using Path = std::vector<std::string>;

// Empty components are dropped: "\Software\\Foo\" gives {"Software", "Foo"}, and an empty key
// gives an empty path.
Path splitKey(std::string_view key) {
    Path parts;
    size_t start = 0;
    while (start <= key.size()) {
        size_t end = key.find('\\', start);
        if (end == std::string_view::npos) end = key.size();
        if (end > start) parts.emplace_back(key.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// One value as stored: its name as hivex spells it, its type and its bytes.
struct RawValue {
    std::string name;
    uint32_t type = 0;
    std::string data;
};

// Any value whose name or data cannot be read makes the whole read fail, so a partial list, which
// writeValues would then store, is never returned.
std::optional<std::vector<RawValue>> readValues(hive_h* h, hive_node_h node) {
    Owned<hive_value_h> values(hivex_node_values(h, node));
    if (!values) return std::nullopt;
    std::vector<RawValue> out;
    for (hive_value_h* v = values.get(); *v; ++v) {
        Owned<char> key(hivex_value_key(h, *v));
        hive_type type{};
        size_t length = 0;
        Owned<char> data(hivex_value_value(h, *v, &type, &length));
        if (!key || !data) return std::nullopt;
        out.push_back({key.get(), uint32_t(type), std::string(data.get(), length)});
    }
    return out;
}

// Replaces the node's entire value set with `values`. Any value over kLargestCellData is refused
// before the hive is touched. The entries point into `values`, which must stay alive for the call.
bool writeValues(hive_h* h, hive_node_h node, std::vector<RawValue>& values) {
    std::vector<hive_set_value> set;
    for (RawValue& v : values) {
        if (v.data.size() > kLargestCellData) return false;
        set.push_back({v.name.data(), hive_type(v.type), v.data.size(), v.data.data()});
    }
    return hivex_node_set_values(h, node, set.size(), set.data(), 0) == 0;
}

// Whether the key (and its subkeys when asked) holds a value too large to be written again.
bool holdsLargeValue(hive_h* h, hive_node_h node, bool withSubkeys, int depth = 0) {
    Owned<hive_value_h> values(hivex_node_values(h, node));
    for (size_t i = 0; values && values.get()[i]; ++i) {
        hive_type type{};
        size_t length = 0;
        if (hivex_value_type(h, values.get()[i], &type, &length) == 0 && length > kLargestCellData)
            return true;
    }
    if (!withSubkeys || depth > 512) return false;
    Owned<hive_node_h> children(hivex_node_children(h, node));
    for (size_t i = 0; children && children.get()[i]; ++i) {
        if (holdsLargeValue(h, children.get()[i], true, depth + 1)) return true;
    }
    return false;
}

// Returns the index of the first name that matches ignoring ASCII case, or −1.
int findValue(const std::vector<RawValue>& values, std::string_view utf8Name) {
    for (size_t i = 0; i < values.size(); ++i) {
        if (sameName(values[i].name, utf8Name)) return int(i);
    }
    return -1;
}

// What identifies one version of a file on disk: a replaced file has a new inode.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    struct timespec mtime {};

    bool operator==(const Stamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

// stat follows links. On failure errno is left for the caller, and current() tells a missing file
// (ENOENT) from an unreadable one by it.
std::optional<Stamp> stampOf(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// Windows raises the first sequence number of the header before it writes a hive and the
// second after: unequal numbers mean the file is not whole and its log holds the rest.
bool writtenCompletely(const fs::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    unsigned char header[12] = {};
    if (!fd.valid() || readFull(fd.get(), header, sizeof header) != sizeof header) return false;
    return std::memcmp(header + 4, header + 8, 4) == 0;
}

// Creates `target` with `data` unless it exists; never replaces it.
bool createOnce(const fs::path& target, const std::string& data) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) return true;
    fs::path temp = target;
    temp += ".new";
    ::unlink(temp.c_str());
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid()) return false;
    bool ok = writeAll(fd.get(), data.data(), data.size()) && ::fsync(fd.get()) == 0;
    ok = ::close(fd.release()) == 0 && ok;
    // A hard link never replaces a name; where the file system has none, a rename that may
    // not replace serves.
    if (ok && ::link(temp.c_str(), target.c_str()) != 0) {
        // EEXIST means the target appeared in the meantime; since it now exists, this counts as
        // success.
        ok = errno == EEXIST || ((errno == EPERM || errno == ENOTSUP || errno == ENOSYS) &&
                                 (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(),
                                              RENAME_NOREPLACE) == 0 ||
                                  errno == EEXIST));
    }
    ::unlink(temp.c_str());
    return ok;
}

// The outcome of an edit callback: Changed leads to a backup and commit, Unchanged returns Ok
// without writing, Missing maps to NotFound, and Failed discards the open copy.
enum class Edit { Changed, Unchanged, Missing, Failed };

// One hive file, open while it is unchanged on disk.
class Hive {
  public:
    // A non-empty readOnlyReason opens the hive without write access and makes change() refuse.
    Hive(fs::path file, fs::path workFolder, std::string readOnlyReason)
        : file_(std::move(file)),
          work_(std::move(workFolder)),
          readOnlyReason_(std::move(readOnlyReason)) {}

    // The open hive; nullptr when the file is missing (`missing()`) or cannot be read.
    hive_h* current() {
        const auto stamp = stampOf(file_);
        missing_ = !stamp && errno == ENOENT;
        if (!stamp) {
            h_.reset();
            return nullptr;
        }
        if (h_ && *stamp == stamp_) return h_.get();
        // HIVEX_OPEN_WRITE allows changes in memory; nothing reaches the disk until commit.
        h_.reset(hivex_open(file_.c_str(), readOnlyReason_.empty() ? HIVEX_OPEN_WRITE : 0));
        stamp_ = *stamp;
        complete_ = h_ && writtenCompletely(file_);
        return h_.get();
    }
    bool missing() const { return missing_; }

    // Empty when the hive can be changed.
    std::string unchangeableReason() {
        if (!current()) {
            return missing_ ? "the hive " + file_.string() + " is missing"
                            : "the hive " + file_.string() + " cannot be read";
        }
        if (!complete_) {
            return "Windows did not finish writing the hive " + file_.string() +
                   " (its log holds the rest)";
        }
        return {};
    }

    // Under a per-hive lock in the work folder, the hive is reloaded if the file changed and must
    // be readable and complete. The edit then runs on the open copy, and only a Changed result is
    // backed up and committed. The new file's stamp is then taken as the current one, so the open
    // copy, which already holds the change, is kept without reopening.
    RegStatus change(const std::function<Edit(hive_h*)>& edit) {
        if (!readOnlyReason_.empty()) return RegStatus::IoError;
        // The lock is held until return and covers the backup and the commit for every user of the
        // same lock file.
        const FileLock lock(work_ / ("hive-" + file_.filename().string()));
        if (!lock.locked() || !unchangeableReason().empty()) return RegStatus::IoError;
        switch (edit(h_.get())) {
            case Edit::Missing:
                return RegStatus::NotFound;
            case Edit::Unchanged:
                return RegStatus::Ok;
            case Edit::Failed:
                h_.reset();  // the open copy may be half-changed: read it again
                return RegStatus::IoError;
            case Edit::Changed:
                break;
        }
        const bool ok = backUp() && commit();
        if (!ok) {
            h_.reset();
            return RegStatus::IoError;
        }
        if (auto stamp = stampOf(file_)) stamp_ = *stamp;
        return RegStatus::Ok;
    }

  private:
    // Does nothing when a backup exists, so the backup keeps the hive as it was before the first
    // change.
    bool backUp() {
        fs::path backup = file_;
        backup += kHiveBackupSuffix;
        struct stat st {};
        if (::lstat(backup.c_str(), &st) == 0) return true;
        const auto old = readWholeFile(file_);  // still the version the change started from
        return old && createOnce(backup, *old);
    }

    // hivex_commit writes to a temporary file in the work folder, named with the process id, whose
    // bytes then replace the hive atomically.
    bool commit() {
        const fs::path temp =
            work_ / ("commit-" + file_.filename().string() + "-" + std::to_string(::getpid()));
        ::unlink(temp.c_str());
        bool ok = hivex_commit(h_.get(), temp.c_str(), 0) == 0;
        const auto data = ok ? readWholeFile(temp) : std::nullopt;
        ::unlink(temp.c_str());
        return data && writeFileAtomically(file_, *data);
    }

    fs::path file_;
    fs::path work_;
    std::string readOnlyReason_;
    HivePtr h_;
    Stamp stamp_;
    bool missing_ = false;
    bool complete_ = false;
};

// The text of a REG_LINK value: "\REGISTRY\MACHINE\SYSTEM\ControlSet001\...".
std::string linkTarget(const RawValue& v) {
    return rf::wireToAnsi(kRegSz, v.data);
}

}  // namespace

// Holds the hives and sends the program's own key under HKEY_CURRENT_USER to the `settings`
// registry instead.
struct HiveRegistry::Impl {
    Impl(HiveFiles f, Registry* s, std::string k)
        : files(std::move(f)),
          software(files.software, files.workFolder, files.readOnlyReason),
          system(files.system, files.workFolder, files.readOnlyReason),
          settings(s),
          settingsKey(splitKey(k)) {
        // The user hive exists only when a user's hive file was given.
        if (files.user) user.emplace(*files.user, files.workFolder, files.readOnlyReason);
    }

    HiveFiles files;
    Hive software;
    Hive system;
    std::optional<Hive> user;
    Registry* settings;
    Path settingsKey;

    // Where a caller's key lives.
    struct Target {
        Hive* hive = nullptr;     // nullptr with machineRoot: HKLM itself
        bool systemHive = false;  // CurrentControlSet and links resolve
        bool machineRoot = false;
        bool settings = false;     // the program's own key, on the Linux side
        bool callersRoot = false;  // the caller named its root key itself
        Path path;                 // below the hive's root
    };

    // Maps a root key and key to a hive and a path below it. For example, HKLM\Software\X gives
    // the software hive with path {X}, HKCR\X gives software {Classes, X}, and HKCC\X gives system
    // {CurrentControlSet, Hardware Profiles, Current, X}. HKLM\SAM, and any root not handled, give
    // nullopt.
    std::optional<Target> locate(RegRoot root, std::string_view key) {
        Path parts = splitKey(key);
        Target t;
        // A key without components ("" or "\") names the root key itself.
        t.callersRoot = parts.empty();
        auto under = [&](Hive& hive, Path head) {
            t.hive = &hive;
            t.systemHive = &hive == &system;
            // `parts` is read when the lambda runs, so the HKLM branch has already dropped its
            // first component.
            head.insert(head.end(), parts.begin(), parts.end());
            t.path = std::move(head);
            return t;
        };
        switch (root) {
            case RegRoot::LocalMachine:
                if (parts.empty()) {
                    t.machineRoot = true;
                    return t;
                }
                if (sameName(parts[0], "Software") || sameName(parts[0], "System")) {
                    Hive& hive = sameName(parts[0], "Software") ? software : system;
                    parts.erase(parts.begin());
                    return under(hive, {});
                }
                return std::nullopt;  // SAM, SECURITY, HARDWARE: not kept here
            case RegRoot::ClassesRoot:
                return under(software, {"Classes"});
            case RegRoot::CurrentConfig:
                return under(system, {"CurrentControlSet", "Hardware Profiles", "Current"});
            case RegRoot::CurrentUser:
                if (settings && isSettingsKey(parts)) {
                    t.settings = true;
                    return t;
                }
                if (!user) return std::nullopt;
                return under(*user, {});
            default:
                return std::nullopt;
        }
    }

    // Prefix match by components, ignoring ASCII case: with settingsKey "Software\Prog", the key
    // "Software\Prog\Sub" matches. An empty settingsKey matches nothing.
    bool isSettingsKey(const Path& parts) const {
        if (settingsKey.empty() || parts.size() < settingsKey.size()) return false;
        for (size_t i = 0; i < settingsKey.size(); ++i) {
            if (!sameName(parts[i], settingsKey[i])) return false;
        }
        return true;
    }

    // The deepest node of `path` that exists, and how many components it took.
    struct Walk {
        hive_node_h node = 0;
        size_t taken = 0;
        bool unresolved = false;  // CurrentControlSet without Select\Current
    };

    // Select\Current must be a 4-byte REG_DWORD; a value of 1 gives "ControlSet001".
    static std::optional<std::string> controlSet(hive_h* h) {
        hive_node_h select = hivex_node_get_child(h, hivex_root(h), "Select");
        hive_value_h current = select ? hivex_node_get_value(h, select, "Current") : 0;
        hive_type type{};
        size_t length = 0;
        if (!current || hivex_value_type(h, current, &type, &length) != 0 ||
            type != hive_t_REG_DWORD || length != 4)
            return std::nullopt;
        char name[32];
        std::snprintf(name, sizeof name, "ControlSet%03u", unsigned(hivex_value_dword(h, current)));
        return std::string(name);
    }

    // A key of the SYSTEM hive that is a link to another key of it ("Hardware
    // Profiles\Current"): the key it names, or 0.
    static hive_node_h followLink(hive_h* h, hive_node_h node, int hops) {
        hive_value_h link = hivex_node_get_value(h, node, "SymbolicLinkValue");
        // A chain longer than kMaxLinkHops gives 0, and the link key itself is then used.
        if (!link || hops >= kMaxLinkHops) return 0;
        hive_type type{};
        size_t length = 0;
        Owned<char> data(hivex_value_value(h, link, &type, &length));
        if (!data || type != kRegLink) return 0;
        const Path target = splitKey(linkTarget({"", kRegSz, std::string(data.get(), length)}));
        const Path system = {"REGISTRY", "MACHINE", "SYSTEM"};
        if (target.size() <= system.size()) return 0;
        for (size_t i = 0; i < system.size(); ++i) {
            if (!sameName(target[i], system[i])) return 0;
        }
        Walk w = walk(h, Path(target.begin() + long(system.size()), target.end()), true, hops + 1);
        return w.taken + system.size() == target.size() && !w.unresolved ? w.node : 0;
    }

    // Descends one component at a time and stops at the first missing child. In the system hive, a
    // leading CurrentControlSet becomes the current control set, and each key found there is
    // replaced by its link target.
    static Walk walk(hive_h* h, const Path& path, bool systemHive, int hops = 0) {
        Walk w;
        w.node = hivex_root(h);
        for (; w.taken < path.size(); ++w.taken) {
            std::string name = path[w.taken];
            if (systemHive && w.taken == 0 && sameName(name, "CurrentControlSet")) {
                auto set = controlSet(h);
                if (!set) {
                    w.unresolved = true;
                    return w;
                }
                name = *set;
            }
            hive_node_h child = hivex_node_get_child(h, w.node, ansiToUtf8(name).c_str());
            if (!child) return w;
            if (systemHive) {
                if (hive_node_h linked = followLink(h, child, hops)) child = linked;
            }
            w.node = child;
        }
        return w;
    }

    // The node of an existing key; 0 when it is missing.
    hive_node_h find(const Target& t, hive_h* h) {
        Walk w = walk(h, t.path, t.systemHive);
        return !w.unresolved && w.taken == t.path.size() ? w.node : 0;
    }

    // The node of the key, made with its parents when missing; 0 on failure.
    hive_node_h make(const Target& t, hive_h* h) {
        Walk w = walk(h, t.path, t.systemHive);
        if (w.unresolved || (t.systemHive && w.taken == 0 && !t.path.empty() &&
                             sameName(t.path[0], "CurrentControlSet")))
            return 0;  // never invent a control set
        for (; w.taken < t.path.size(); ++w.taken) {
            w.node = hivex_node_add_child(h, w.node, ansiToUtf8(t.path[w.taken]).c_str());
            if (!w.node) return 0;
        }
        return w.node;
    }

    // For reads: sets `h` to the hive's current handle. Returns 0 for unknown places, the
    // program's own key, HKLM itself, an unreadable hive or a missing key.
    hive_node_h existing(RegRoot root, std::string_view key, hive_h*& h) {
        auto t = locate(root, key);
        if (!t || t->settings || t->machineRoot) return 0;
        h = t->hive->current();
        return h ? find(*t, h) : 0;
    }
};

HiveRegistry::HiveRegistry(HiveFiles files, Registry* settings, std::string settingsKey)
    : impl_(std::make_unique<Impl>(std::move(files), settings, std::move(settingsKey))) {}
HiveRegistry::~HiveRegistry() = default;

// A missing hive counts as readable, since reads then just find nothing; roots that are not
// handled count as readable too.
bool HiveRegistry::readable(RegRoot root) {
    auto readableHive = [](Hive& hive) { return hive.current() || hive.missing(); };
    switch (root) {
        case RegRoot::LocalMachine:
            return readableHive(impl_->software) && readableHive(impl_->system);
        case RegRoot::ClassesRoot:
            return readableHive(impl_->software);
        case RegRoot::CurrentConfig:
            return readableHive(impl_->system);
        case RegRoot::CurrentUser:
            return !impl_->user || readableHive(*impl_->user);
        default:
            return true;
    }
}

// Empty means changes are allowed. The global read-only reason takes precedence; HKLM reports the
// software hive's reason before the system hive's.
std::string HiveRegistry::unchangeableReason(RegRoot root) {
    if (!impl_->files.readOnlyReason.empty()) return impl_->files.readOnlyReason;
    switch (root) {
        case RegRoot::LocalMachine: {
            std::string reason = impl_->software.unchangeableReason();
            return reason.empty() ? impl_->system.unchangeableReason() : reason;
        }
        case RegRoot::ClassesRoot:
            return impl_->software.unchangeableReason();
        case RegRoot::CurrentConfig:
            return impl_->system.unchangeableReason();
        case RegRoot::CurrentUser:
            return impl_->user ? impl_->user->unchangeableReason() : "no user's hive was chosen";
        default:
            return "this root key is not kept in a Windows installation";
    }
}

// HKLM itself always exists; the program's own key is answered by `settings`.
bool HiveRegistry::keyExists(RegRoot root, std::string_view key) {
    auto t = impl_->locate(root, key);
    if (t && t->machineRoot) return true;
    if (t && t->settings) return impl_->settings->keyExists(root, key);
    hive_h* h = nullptr;
    return impl_->existing(root, key, h) != 0;
}

// Returns the name as the hive spells it, the type, the text decoded by wireToAnsi and the raw
// bytes; nullopt when the key, the value or its data cannot be had.
std::optional<RegValue> HiveRegistry::readValue(RegRoot root, std::string_view key,
                                                std::string_view name) {
    auto t = impl_->locate(root, key);
    if (t && t->settings) return impl_->settings->readValue(root, key, name);
    hive_h* h = nullptr;
    hive_node_h node = impl_->existing(root, key, h);
    hive_value_h v = node ? hivex_node_get_value(h, node, ansiToUtf8(name).c_str()) : 0;
    if (!v) return std::nullopt;
    Owned<char> stored(hivex_value_key(h, v));
    hive_type type{};
    size_t length = 0;
    Owned<char> data(hivex_value_value(h, v, &type, &length));
    if (!stored || !data) return std::nullopt;
    const std::string_view bytes(data.get(), length);
    return RegValue{utf8ToAnsi(stored.get()), uint32_t(type), rf::wireToAnsi(uint32_t(type), bytes),
                    std::string(bytes)};
}

// A missing key gives an empty list; names hivex cannot return are skipped.
std::vector<std::string> HiveRegistry::valueNames(RegRoot root, std::string_view key) {
    auto t = impl_->locate(root, key);
    if (t && t->settings) return impl_->settings->valueNames(root, key);
    hive_h* h = nullptr;
    hive_node_h node = impl_->existing(root, key, h);
    std::vector<std::string> names;
    Owned<hive_value_h> values(node ? hivex_node_values(h, node) : nullptr);
    for (hive_value_h* v = values.get(); v && *v; ++v) {
        Owned<char> name(hivex_value_key(h, *v));
        if (name) names.push_back(utf8ToAnsi(name.get()));
    }
    return names;
}

std::vector<std::string> HiveRegistry::subkeys(RegRoot root, std::string_view key) {
    auto t = impl_->locate(root, key);
    // HKLM itself lists only the two hives kept here.
    if (t && t->machineRoot) return {"SOFTWARE", "SYSTEM"};
    if (t && t->settings) return impl_->settings->subkeys(root, key);
    hive_h* h = nullptr;
    hive_node_h node = impl_->existing(root, key, h);
    std::vector<std::string> names;
    Owned<hive_node_h> children(node ? hivex_node_children(h, node) : nullptr);
    for (hive_node_h* c = children.get(); c && *c; ++c) {
        Owned<char> name(hivex_node_name(h, *c));
        if (name) names.push_back(utf8ToAnsi(name.get()));
    }
    return names;
}

namespace {

// Sets or replaces one value in place, every other value staying where it was.
Edit putValue(hive_h* h, hive_node_h node, RawValue value) {
    auto values = readValues(h, node);
    if (!values) return Edit::Failed;
    const int at = findValue(*values, value.name);
    if (at >= 0) {
        value.name = (*values)[size_t(at)].name;  // keeps the name's case
        (*values)[size_t(at)] = std::move(value);
    } else {
        values->push_back(std::move(value));
    }
    return writeValues(h, node, *values) ? Edit::Changed : Edit::Failed;
}

}  // namespace

// With createKey the key and its parents are made (a failure is an IoError); without it, a missing
// key gives NotFound. HKLM itself takes no values.
RegStatus HiveRegistry::setValue(RegRoot root, std::string_view key, const RegValue& value,
                                 bool createKey) {
    auto t = impl_->locate(root, key);
    if (!t || t->machineRoot) return RegStatus::NotFound;
    if (t->settings) return impl_->settings->setValue(root, key, value, createKey);
    return t->hive->change([&](hive_h* h) {
        hive_node_h node = createKey ? impl_->make(*t, h) : impl_->find(*t, h);
        if (!node) return createKey ? Edit::Failed : Edit::Missing;
        return putValue(h, node,
                        {ansiToUtf8(value.name), value.type,
                         rf::storedBytes(value.type, value.data, value.stored)});
    });
}

// A missing key or value gives NotFound and nothing is written.
RegStatus HiveRegistry::deleteValue(RegRoot root, std::string_view key, std::string_view name) {
    auto t = impl_->locate(root, key);
    if (!t || t->machineRoot) return RegStatus::NotFound;
    if (t->settings) return impl_->settings->deleteValue(root, key, name);
    return t->hive->change([&](hive_h* h) {
        hive_node_h node = impl_->find(*t, h);
        // The values are read before the node is checked, but they are used only when the node
        // exists.
        auto values = node ? readValues(h, node) : std::nullopt;
        if (!node) return Edit::Missing;
        if (!values) return Edit::Failed;
        const int at = findValue(*values, ansiToUtf8(name));
        if (at < 0) return Edit::Missing;
        values->erase(values->begin() + at);
        return writeValues(h, node, *values) ? Edit::Changed : Edit::Failed;
    });
}

// The key is always created. An existing value of another type fails with IoError. For example,
// "a\0b\0\0" loses its final NUL, then "c\0" and the list's closing NUL are appended, giving
// "a\0b\0c\0\0".
RegStatus HiveRegistry::appendMultiString(RegRoot root, std::string_view key, std::string_view name,
                                          const std::vector<std::string>& elements) {
    auto t = impl_->locate(root, key);
    if (!t || t->machineRoot) return RegStatus::NotFound;
    if (t->settings) return impl_->settings->appendMultiString(root, key, name, elements);
    return t->hive->change([&](hive_h* h) {
        hive_node_h node = impl_->make(*t, h);
        auto values = node ? readValues(h, node) : std::nullopt;
        if (!values) return Edit::Failed;
        const int at = findValue(*values, ansiToUtf8(name));
        std::u16string units;
        if (at >= 0) {
            if ((*values)[size_t(at)].type != kRegMultiSz) return Edit::Failed;
            units = rf::bytesToUnits((*values)[size_t(at)].data);
        }
        // Every element ends with a NUL and the list with one more: the list's own NUL goes,
        // the last element's stays as the separator before the new ones.
        if (units.size() >= 2 && units.back() == 0) units.pop_back();
        // A list holding only its terminator becomes empty, so the new elements do not follow an
        // empty element.
        if (units.size() == 1 && units.back() == 0) units.clear();
        for (const std::string& element : elements) {
            units += rf::toUnits(element);
            units.push_back(0);
        }
        units.push_back(0);
        return putValue(h, node, {ansiToUtf8(name), kRegMultiSz, rf::unitsToBytes(units)});
    });
}

// hivex_node_delete_child removes the key together with its values and subkeys.
RegStatus HiveRegistry::deleteKey(RegRoot root, std::string_view key) {
    auto t = impl_->locate(root, key);
    if (!t || t->machineRoot) return RegStatus::NotFound;
    if (t->settings) return impl_->settings->deleteKey(root, key);
    // A root key, or a hive's own root, is never removed.
    if (t->callersRoot || t->path.empty()) return RegStatus::IoError;
    return t->hive->change([&](hive_h* h) {
        hive_node_h node = impl_->find(*t, h);
        if (!node) return Edit::Missing;
        if (node == hivex_root(h)) return Edit::Failed;
        return hivex_node_delete_child(h, node) == 0 ? Edit::Changed : Edit::Failed;
    });
}

// A key that already exists returns Ok without taking the lock or writing. Inside the lock it is
// checked again, since another writer may have made it meanwhile; it then returns Unchanged and
// nothing is committed.
RegStatus HiveRegistry::createKey(RegRoot root, std::string_view key) {
    auto t = impl_->locate(root, key);
    if (!t) return RegStatus::NotFound;
    if (t->machineRoot) return RegStatus::Ok;
    if (t->settings) return impl_->settings->createKey(root, key);
    hive_h* h = nullptr;
    if (impl_->existing(root, key, h)) return RegStatus::Ok;
    return t->hive->change([&](hive_h* h) {
        if (impl_->find(*t, h)) return Edit::Unchanged;
        return impl_->make(*t, h) ? Edit::Changed : Edit::Failed;
    });
}

// Returns an empty string when the change is allowed, or otherwise the reason. Only existing keys
// in hives are examined.
std::string HiveRegistry::refusedChange(RegRoot root, std::string_view key, bool withSubkeys) {
    auto t = impl_->locate(root, key);
    if (!t || t->machineRoot || t->settings) return {};
    hive_h* h = nullptr;
    const hive_node_h node = impl_->existing(root, key, h);
    if (!node || !holdsLargeValue(h, node, withSubkeys)) return {};
    return "it holds a value larger than " + std::to_string(kLargestCellData) +
           " bytes, which could not be written back into the hive";
}

}  // namespace velmora::platform
