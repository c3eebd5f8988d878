// SPDX-License-Identifier: GPL-3.0-or-later
// Registry: the prefix's two registry files behind Windows' root keys. Reads use the file as
// last parsed while it is unchanged on disk; each change is made under the file's lock on the
// version on disk (the one last parsed, taken over, when it is still that) and written
// through a new file.

#include "registry/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <functional>

#include "environment/prefixlayout.h"
#include "environment/wineserver.h"
#include "platform/atomicfile.h"
#include "platform/limits.h"
#include "platform/ownership.h"
#include "platform/system.h"
#include "platform/textlines.h"
#include "registry/hugepages.h"
#include "registry/registrybackend.h"
#include "registry/wineregistry.h"

namespace velmora::platform {

namespace {

constexpr const char* kMachineRoot = "REGISTRY\\Machine";
constexpr const char* kUserRoot = "REGISTRY\\User\\S-1-5-21-0-0-0-1000";
// How often the files are looked at while Wine is to write them.
constexpr unsigned kWriteCheckMs = 250;

// What identifies one version of a file on disk: a replaced file has a new inode.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    struct timespec mtime {};

    static FileStamp of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }
    bool operator==(const FileStamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

// One registry file as last read: `file` is empty when the file was damaged.
struct Cache {
    bool valid = false;
    FileStamp stamp;
    std::optional<RegistryFile> file;
};

enum class LoadState { Parsed, Unchanged, Missing, Bad };

struct Loaded {
    LoadState state = LoadState::Bad;
    FileStamp stamp;
    std::optional<RegistryFile> file;
    bool empty = false;  // a zero-length file: nothing in it, not even the header
};

// The file's bytes, read straight into one buffer of the file's size (held once, never
// filled first: registry files can be large); `expected` is the size it had when measured.
struct FileBytes {
    std::unique_ptr<char[]> data;
    size_t size = 0;
};

std::optional<FileBytes> readFd(int fd, size_t expected) {
    FileBytes bytes;
    size_t capacity = expected;
    bytes.data.reset(new char[std::max<size_t>(capacity, 1)]);
    adviseHugePages(bytes.data.get(), capacity);
    for (;;) {
        if (bytes.size == capacity) {
            // It grew since it was measured: see whether more comes before making room.
            char probe[65536];
            ssize_t n = ::read(fd, probe, sizeof probe);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::nullopt;
            if (n == 0) return bytes;
            capacity = capacity * 2 + size_t(n);
            std::unique_ptr<char[]> larger(new char[capacity]);
            std::copy_n(bytes.data.get(), bytes.size, larger.get());
            std::copy_n(probe, size_t(n), larger.get() + bytes.size);
            bytes.data = std::move(larger);
            bytes.size += size_t(n);
            continue;
        }
        ssize_t n = ::read(fd, bytes.data.get() + bytes.size, capacity - bytes.size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        bytes.size += size_t(n);
    }
}

// Replaces `file` with the text of `registry`, streamed from it.
bool writeRegistry(const std::filesystem::path& file, const RegistryFile& registry) {
    return writeFileAtomically(file, [&](const ChunkSink& put) { return registry.write(put); });
}

// Reads and parses `path`; Unchanged when it is still the version `known` describes.
Loaded load(const std::filesystem::path& path, const char* relativeTo, const FileStamp* known) {
    Loaded out;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        out.state = errno == ENOENT ? LoadState::Missing : LoadState::Bad;
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return out;
    }
    out.stamp = FileStamp::of(st);
    if (known && *known == out.stamp) {
        ::close(fd);
        out.state = LoadState::Unchanged;
        return out;
    }
    auto bytes = readFd(fd, size_t(st.st_size));
    ::close(fd);
    if (!bytes) return out;
    // A zero-length file holds nothing that could be lost: it reads as a new, empty one.
    out.empty = bytes->size == 0;
    out.file = out.empty ? RegistryFile::newFile(relativeTo)
                         : RegistryFile::parseOwned(std::move(bytes->data), bytes->size);
    out.state = out.file ? LoadState::Parsed : LoadState::Bad;
    return out;
}

// The "#arch=" value among the header lines of a registry file; empty when it has none.
std::string architectureIn(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    char buf[4096];
    ssize_t n;
    do {
        n = ::read(fd, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    std::string_view head(buf, n > 0 ? size_t(n) : 0);
    // A cut line tells nothing.
    for (const std::string_view line : linesAtLf(head, {.dropCr = true, .wholeOnly = true})) {
        if (line.starts_with('[')) break;  // the header ends at the first key
        if (line.starts_with("#arch=")) return std::string(line.substr(6));
    }
    return {};
}

// The architecture a registry file that Velmora starts gets: the one the prefix's other
// files carry, since Wine refuses a prefix whose files disagree, else the host's.
std::string prefixArchitecture(const Prefix& prefix) {
    for (const auto& file : {prefix.systemReg(), prefix.userReg()}) {
        if (std::string arch = architectureIn(file); !arch.empty()) return arch;
    }
    return std::string(hostArchitecture());
}

// A change's outcome inside the file, before anything is written.
enum class Edit { Changed, Unchanged, Missing };

// One registry file while a batch holds it: locked, parsed once, written at commit.
struct BatchFile {
    bool opened = false;
    std::unique_ptr<FileLock> lock;
    RegStatus status = RegStatus::Ok;  // not Ok: every change fails with it
    std::optional<RegistryFile> file;  // empty for a damaged or unreadable file
    bool missing = false;              // no file yet: reads see an empty one
    bool dirty = false;
    std::optional<FileStamp> read;  // the version on disk `file` was read from, when one was
};

// The file as the cache holds it when that is still the version on disk, taken out of the
// cache: a large file is then neither read again nor held twice. Otherwise the cache is
// emptied before the file is read anew, for the same reason.
Loaded loadForChange(const std::filesystem::path& path, const char* relativeTo, Cache& cache) {
    struct stat st {};
    if (cache.valid && cache.file && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        FileStamp::of(st) == cache.stamp) {
        Loaded l;
        l.state = LoadState::Parsed;
        l.stamp = cache.stamp;
        l.file = std::move(cache.file);
        l.empty = cache.stamp.size == 0;
        cache = Cache{};
        return l;
    }
    cache = Cache{};
    return load(path, relativeTo, nullptr);
}

// A file a change did not alter goes back to the cache it came from.
void keepInCache(Cache& cache, const Loaded& l, RegistryFile&& file) {
    if (l.state != LoadState::Parsed || l.empty) return;
    cache.valid = true;
    cache.stamp = l.stamp;
    cache.file = std::move(file);
}

}  // namespace

struct Registry::Impl {
    Prefix prefix;
    Cache machine;
    Cache user;
    RegistryFile empty;
    bool batching = false;
    BatchFile machineBatch;
    BatchFile userBatch;
    // While a Wine server runs for the prefix, a batch goes through the prefix's own Wine.
    std::unique_ptr<WineRegistry> wine;
    bool live = false;
    std::string unwritten;  // why the last batch through Wine did not reach the files

    explicit Impl(Prefix p) : prefix(std::move(p)) {}

    struct Location {
        std::filesystem::path file;
        const char* relativeTo;
        Cache* cache;
        std::string key;  // the caller's key below the file's root
    };

    std::optional<Location> locate(RegRoot root, std::string_view key);
    const RegistryFile* current(const Location& loc);
    RegStatus change(const Location& loc, const std::function<Edit(RegistryFile&, int64_t)>& edit);
    BatchFile& batchFile(const Location& loc);
    RegStatus batchChange(const Location& loc,
                          const std::function<Edit(RegistryFile&, int64_t)>& edit);
    RegStatus commit(const Location& loc, BatchFile& batch);
    bool shows(const WineRegistry::Taken& change);
    BatchResult awaitWritten(const std::vector<WineRegistry::Taken>& taken);
};

std::optional<Registry::Impl::Location> Registry::Impl::locate(RegRoot root, std::string_view key) {
    auto below = [&](std::string_view base) { return std::string(base) + "\\" + std::string(key); };
    switch (root) {
        case RegRoot::LocalMachine:
            return Location{prefix.systemReg(), kMachineRoot, &machine, below("")};
        case RegRoot::ClassesRoot:
            return Location{prefix.systemReg(), kMachineRoot, &machine, below("Software\\Classes")};
        case RegRoot::CurrentConfig:
            return Location{prefix.systemReg(), kMachineRoot, &machine,
                            below("System\\CurrentControlSet\\Hardware Profiles\\Current")};
        case RegRoot::CurrentUser:
            return Location{prefix.userReg(), kUserRoot, &user, below("")};
        default:
            return std::nullopt;  // HKEY_USERS and unknown handles are not kept in a prefix
    }
}

const RegistryFile* Registry::Impl::current(const Location& loc) {
    if (batching) {
        BatchFile& batch = batchFile(loc);
        if (batch.missing) return &empty;
        return batch.file ? &*batch.file : nullptr;
    }
    Cache& cache = *loc.cache;
    Loaded l = load(loc.file, loc.relativeTo, cache.valid ? &cache.stamp : nullptr);
    switch (l.state) {
        case LoadState::Unchanged:
            break;
        case LoadState::Missing:
            cache.valid = false;
            return &empty;
        case LoadState::Parsed:
        case LoadState::Bad:
            cache.valid = l.stamp.size >= 0;
            cache.stamp = l.stamp;
            cache.file = std::move(l.file);
            break;
    }
    return cache.valid && cache.file ? &*cache.file : nullptr;
}

BatchFile& Registry::Impl::batchFile(const Location& loc) {
    BatchFile& batch = loc.cache == &machine ? machineBatch : userBatch;
    if (batch.opened) return batch;
    batch.opened = true;
    batch.lock = std::make_unique<FileLock>(loc.file);
    if (!batch.lock->locked()) {
        batch.status = RegStatus::IoError;
        return batch;
    }
    if (platform::wineServerRunning(prefix.root())) batch.status = RegStatus::Busy;
    Loaded l = loadForChange(loc.file, loc.relativeTo, *loc.cache);
    if (l.state == LoadState::Bad) {
        batch.status = RegStatus::IoError;  // never overwrite what we can't read
        return batch;
    }
    batch.missing = l.state == LoadState::Missing;
    if (l.state == LoadState::Parsed && !l.empty) batch.read = l.stamp;
    batch.file = l.file && !l.empty
                     ? std::move(*l.file)
                     : RegistryFile::newFile(loc.relativeTo, prefixArchitecture(prefix));
    return batch;
}

RegStatus Registry::Impl::batchChange(const Location& loc,
                                      const std::function<Edit(RegistryFile&, int64_t)>& edit) {
    BatchFile& batch = batchFile(loc);
    if (batch.status != RegStatus::Ok) return batch.status;
    if (!batch.file) return RegStatus::IoError;
    switch (edit(*batch.file, int64_t(::time(nullptr)))) {
        case Edit::Missing:
            return RegStatus::NotFound;
        case Edit::Unchanged:
            return RegStatus::Ok;
        case Edit::Changed:
            break;
    }
    batch.dirty = true;
    batch.missing = false;
    return RegStatus::Ok;
}

RegStatus Registry::Impl::commit(const Location& loc, BatchFile& batch) {
    RegStatus status = batch.status;
    if (status == RegStatus::Ok && batch.dirty) {
        // The file is streamed out, never copied whole, and the cache is dropped rather than
        // filled with a copy.
        const auto target = updatableTarget(loc.file, prefix.root());
        const bool written = target && writeRegistry(*target, *batch.file);
        if (!written) status = RegStatus::IoError;
    } else if (!batch.dirty && batch.read && batch.file) {
        Loaded unchanged;
        unchanged.state = LoadState::Parsed;
        unchanged.stamp = *batch.read;
        keepInCache(*loc.cache, unchanged, std::move(*batch.file));
    }
    batch = BatchFile{};
    return status;
}

// Whether the registry files show a change taken by Wine.
bool Registry::Impl::shows(const WineRegistry::Taken& change) {
    using Kind = RegImportStep::Kind;
    const auto loc = locate(change.root, change.key);
    if (!loc) return true;  // a root no file holds
    const RegistryFile* file = current(*loc);
    if (!file) return false;
    switch (change.kind) {
        case Kind::SetValue: {
            const auto value = file->value(loc->key, change.value.name);
            return value && value->type == change.value.type &&
                   wireBytes(*value) == wireBytes(change.value);
        }
        case Kind::DeleteValue:
            return !file->value(loc->key, change.value.name);
        case Kind::DeleteKey:
            return !file->keyExists(loc->key);
        case Kind::CreateKey:
            return file->keyExists(loc->key);
    }
    return false;
}

// Wine's server writes the registry it holds into the files now and then, and as it ends; a
// change it has taken is lost when it is killed before. The changes of a batch count as
// written once the files show them: each file that does not, when the server has ended or
// the wait is over, fails the batch.
Registry::BatchResult Registry::Impl::awaitWritten(const std::vector<WineRegistry::Taken>& taken) {
    BatchResult result;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(kWineRegistryWriteSeconds);
    for (;;) {
        // Asked first: a server that ends writes its files before it lets go of its lock.
        const bool ended = !platform::wineServerRunning(prefix.root());
        bool machineShown = true;
        bool userShown = true;
        for (const WineRegistry::Taken& change : taken) {
            if (shows(change)) continue;
            (change.root == RegRoot::CurrentUser ? userShown : machineShown) = false;
        }
        if (machineShown && userShown) return result;
        if (ended || std::chrono::steady_clock::now() >= deadline) {
            const std::string files = machineShown ? "user.reg"
                                      : userShown  ? "system.reg"
                                                   : "system.reg and user.reg";
            unwritten = ended ? "the Wine server ended before it wrote the changes into " + files
                              : "Wine had not written the changes into " + files + " after " +
                                    std::to_string(kWineRegistryWriteSeconds) + " seconds";
            if (!machineShown) result.machine = RegStatus::IoError;
            if (!userShown) result.user = RegStatus::IoError;
            return result;
        }
        sleepMs(kWriteCheckMs);
    }
}

RegStatus Registry::Impl::change(const Location& loc,
                                 const std::function<Edit(RegistryFile&, int64_t)>& edit) {
    if (batching) return batchChange(loc, edit);
    FileLock lock(loc.file);
    if (!lock.locked()) return RegStatus::IoError;
    if (platform::wineServerRunning(prefix.root())) return RegStatus::Busy;
    Cache& cache = *loc.cache;
    Loaded l = loadForChange(loc.file, loc.relativeTo, cache);
    if (l.state == LoadState::Bad) return RegStatus::IoError;  // never overwrite what we can't read
    RegistryFile file = l.file && !l.empty
                            ? std::move(*l.file)
                            : RegistryFile::newFile(loc.relativeTo, prefixArchitecture(prefix));
    switch (edit(file, int64_t(::time(nullptr)))) {
        case Edit::Missing:
            keepInCache(cache, l, std::move(file));
            return RegStatus::NotFound;
        case Edit::Unchanged:
            keepInCache(cache, l, std::move(file));
            return RegStatus::Ok;
        case Edit::Changed:
            break;
    }
    // A registry file that is a link is changed where it leads, but only inside the prefix
    // and in a file of the prefix's owner.
    const auto target = updatableTarget(loc.file, prefix.root());
    if (!target || !writeRegistry(*target, file)) return RegStatus::IoError;
    struct stat st {};
    cache.valid = ::stat(loc.file.c_str(), &st) == 0;
    cache.stamp = FileStamp::of(st);
    cache.file = std::move(file);
    return RegStatus::Ok;
}

Registry::Registry(Prefix prefix) : impl_(std::make_unique<Impl>(std::move(prefix))) {}
Registry::Registry(std::unique_ptr<RegistryBackend> backend)
    : impl_(std::make_unique<Impl>(Prefix(""))), backend_(std::move(backend)) {}
Registry::~Registry() = default;

bool Registry::readable(RegRoot root) {
    if (auto* store = through()) return store->readable(root);
    auto loc = impl_->locate(root, "");
    return !loc || impl_->current(*loc) != nullptr;  // a root no file holds has no damage
}

bool Registry::keyExists(RegRoot root, std::string_view key) {
    if (auto* store = through()) return store->keyExists(root, key);
    auto loc = impl_->locate(root, key);
    const RegistryFile* file = loc ? impl_->current(*loc) : nullptr;
    return file && file->keyExists(loc->key);
}

std::optional<RegValue> Registry::readValue(RegRoot root, std::string_view key,
                                            std::string_view name) {
    if (auto* store = through()) return store->readValue(root, key, name);
    auto loc = impl_->locate(root, key);
    const RegistryFile* file = loc ? impl_->current(*loc) : nullptr;
    if (!file) return std::nullopt;
    return file->value(loc->key, name);
}

std::optional<std::string> Registry::readString(RegRoot root, std::string_view key,
                                                std::string_view name) {
    auto v = readValue(root, key, name);
    if (!v || (v->type != kRegSz && v->type != kRegExpandSz && v->type != kRegMultiSz)) {
        return std::nullopt;
    }
    return v->asText();
}

std::vector<std::string> Registry::valueNames(RegRoot root, std::string_view key) {
    if (auto* store = through()) return store->valueNames(root, key);
    auto loc = impl_->locate(root, key);
    const RegistryFile* file = loc ? impl_->current(*loc) : nullptr;
    return file ? file->valueNames(loc->key) : std::vector<std::string>{};
}

std::vector<std::string> Registry::subkeys(RegRoot root, std::string_view key) {
    if (auto* store = through()) return store->subkeys(root, key);
    auto loc = impl_->locate(root, key);
    const RegistryFile* file = loc ? impl_->current(*loc) : nullptr;
    return file ? file->subkeys(loc->key) : std::vector<std::string>{};
}

RegStatus Registry::setValue(RegRoot root, std::string_view key, const RegValue& value,
                             bool createKey) {
    if (auto* store = through()) return store->setValue(root, key, value, createKey);
    auto loc = impl_->locate(root, key);
    if (!loc) return RegStatus::NotFound;
    return impl_->change(*loc, [&](RegistryFile& f, int64_t now) {
        return f.setValue(loc->key, value, createKey, now) ? Edit::Changed : Edit::Missing;
    });
}

RegStatus Registry::deleteValue(RegRoot root, std::string_view key, std::string_view name) {
    if (auto* store = through()) return store->deleteValue(root, key, name);
    auto loc = impl_->locate(root, key);
    if (!loc) return RegStatus::NotFound;
    return impl_->change(*loc, [&](RegistryFile& f, int64_t) {
        return f.deleteValue(loc->key, name) ? Edit::Changed : Edit::Missing;
    });
}

RegStatus Registry::appendMultiString(RegRoot root, std::string_view key, std::string_view name,
                                      const std::vector<std::string>& elements) {
    if (auto* store = through()) return store->appendMultiString(root, key, name, elements);
    auto loc = impl_->locate(root, key);
    if (!loc) return RegStatus::NotFound;
    return impl_->change(*loc, [&](RegistryFile& f, int64_t now) {
        return f.appendMultiString(loc->key, name, elements, now) ? Edit::Changed : Edit::Missing;
    });
}

RegStatus Registry::deleteKey(RegRoot root, std::string_view key) {
    if (auto* store = through()) return store->deleteKey(root, key);
    auto loc = impl_->locate(root, key);
    if (!loc) return RegStatus::NotFound;
    return impl_->change(*loc, [&](RegistryFile& f, int64_t now) {
        return f.deleteKey(loc->key, now) ? Edit::Changed : Edit::Missing;
    });
}

RegStatus Registry::createKey(RegRoot root, std::string_view key) {
    if (auto* store = through()) return store->createKey(root, key);
    auto loc = impl_->locate(root, key);
    if (!loc) return RegStatus::NotFound;
    return impl_->change(*loc, [&](RegistryFile& f, int64_t now) {
        if (f.keyExists(loc->key)) return Edit::Unchanged;
        f.createKey(loc->key, now);
        return Edit::Changed;
    });
}

RegStatus Registry::BatchResult::of(RegRoot root) const {
    return root == RegRoot::CurrentUser ? user : machine;
}

// A Windows installation's hives are written by their backend as it changes them: a batch
// there is nothing but the calls themselves.
void Registry::beginBatch() {
    if (backend_) return;
    impl_->batching = true;
    impl_->live = false;
    impl_->wine.reset();
    impl_->unwritten.clear();
    if (!platform::wineServerRunning(impl_->prefix.root())) return;
    impl_->wine = std::make_unique<WineRegistry>(impl_->prefix);
    impl_->live = impl_->wine->usable();
}

RegistryBackend* Registry::through() const {
    if (backend_) return backend_.get();
    return impl_->batching && impl_->live ? impl_->wine.get() : nullptr;
}

Registry::ChangeRoute Registry::changeRoute() {
    if (backend_) return {};
    if (impl_->batching) {
        if (impl_->live) return {ChangeRoute::Way::Wine, impl_->wine->loader().string()};
        if (impl_->wine) return {ChangeRoute::Way::Refused, impl_->wine->unavailable()};
        return {};
    }
    if (!platform::wineServerRunning(impl_->prefix.root())) return {};
    WineRegistry wine(impl_->prefix);
    if (!wine.usable()) return {ChangeRoute::Way::Refused, wine.unavailable()};
    return {ChangeRoute::Way::Wine, wine.loader().string()};
}

std::string Registry::changeProblem() const {
    if (!impl_->unwritten.empty()) return impl_->unwritten;
    return impl_->wine ? impl_->wine->problem() : std::string();
}

bool Registry::inBatch() const {
    return impl_->batching;
}

Registry::BatchResult Registry::commitBatch() {
    BatchResult result;
    if (!impl_->batching) return result;
    impl_->batching = false;
    // Each change through Wine was made, and read back, when it was asked for; it is kept
    // once Wine has written it.
    if (impl_->live) {
        impl_->live = false;
        return impl_->awaitWritten(impl_->wine->taken());
    }
    auto machine = impl_->locate(RegRoot::LocalMachine, "");
    auto user = impl_->locate(RegRoot::CurrentUser, "");
    result.machine = impl_->commit(*machine, impl_->machineBatch);
    result.user = impl_->commit(*user, impl_->userBatch);
    return result;
}

std::string Registry::refusedChange(RegRoot root, std::string_view key, bool withSubkeys) {
    auto* store = through();
    return store ? store->refusedChange(root, key, withSubkeys) : std::string();
}

RegStatus Registry::importTree(RegRoot root, std::string_view key, const RegistryFile& tree) {
    if (impl_->batching && impl_->live) return impl_->wine->importTree(root, key, tree);
    if (backend_) {
        RegStatus status = backend_->createKey(root, key);
        for (const std::string& at : tree.keysBelow(key)) {
            if (RegStatus made = backend_->createKey(root, at); made != RegStatus::Ok)
                status = made;
            for (const std::string& name : tree.valueNames(at)) {
                const auto value = tree.value(at, name);
                if (!value) continue;
                if (RegStatus set = backend_->setValue(root, at, *value, true);
                    set != RegStatus::Ok)
                    status = set;
            }
        }
        return status;
    }
    auto loc = impl_->locate(root, key);
    if (!loc) return RegStatus::NotFound;
    return impl_->change(*loc, [&](RegistryFile& f, int64_t now) {
        return f.importTree(loc->key, tree, key, now) ? Edit::Changed : Edit::Missing;
    });
}

bool Registry::wineServerRunning() const {
    if (auto* store = through()) return store->wineServerRunning();
    return platform::wineServerRunning(impl_->prefix.root());
}

}  // namespace velmora::platform
