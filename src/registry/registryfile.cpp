// SPDX-License-Identifier: GPL-3.0-or-later
// RegistryFile: a registry file held as the bytes it was read from, with a compact index over
// them, since a prefix's system.reg can run to hundreds of megabytes. Each key block is a
// small record of where it lies in the bytes; key names form a tree in which each name is
// stored once, most of them as a place in the bytes. A block's lines are cut apart only when
// it is read or changed, and writing streams the unchanged stretches of the bytes as they are:
// only the lines a change touches are written anew.

#include "registry/registryfile.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>

#include "registry/hugepages.h"
#include "registry/regformat.h"

namespace velmora::platform {

namespace rf = regformat;

namespace {

constexpr std::string_view kSignature = "WINE REGISTRY Version 2";
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kRemoved = kNone - 1;  // a node's parent once its key was deleted

// A piece of a changed block: a range of the text it was read from until a change gives it
// its own text.
class Piece {
  public:
    Piece() = default;
    Piece(size_t begin, size_t size) : begin_(begin), size_(size) {}
    explicit Piece(std::string own) { assign(std::move(own)); }

    std::string_view view(std::string_view source) const {
        return own_ ? std::string_view(*own_) : source.substr(begin_, size_);
    }
    void assign(std::string text) { own_ = std::make_shared<const std::string>(std::move(text)); }
    void ensureLineEnd(std::string_view source) {
        std::string_view v = view(source);
        if (!v.empty() && v.back() != '\n') assign(std::string(v) + "\n");
    }

  private:
    size_t begin_ = 0;
    size_t size_ = 0;
    std::shared_ptr<const std::string> own_;
};

struct Entry {
    Piece raw;  // the line(s) with their line endings
    bool isValue = false;
};

// A block that was changed or made: its head and lines, each a piece.
struct Edit {
    Piece head;
    std::vector<Entry> entries;
};

// One key block. Until it is changed it is its bytes in the source: the head (the blank line
// before it, when there is one, and "[path] ...") and the body (every line up to the next
// block: #time, #link, values, anything else).
struct Block {
    uint64_t begin = 0;
    uint32_t headSize = 0;
    uint32_t bodySize = 0;
    uint32_t node = kNone;  // the key; kNone once the block is deleted
    uint32_t edit = kNone;  // its Edit once changed
};

// One key name in the tree. Its name is either a stretch of the source (a header's plain
// ASCII component) or of the tree's own store of names (kInNames set).
struct Node {
    static constexpr uint64_t kInNames = uint64_t(1) << 63;

    uint32_t parent = kNone;
    uint32_t firstChild = kNone;
    uint32_t lastChild = kNone;
    uint32_t next = kNone;  // siblings, in the order the file first names them
    uint32_t prev = kNone;
    uint32_t block = kNone;  // the key's first block; reads and changes go there
    uint32_t hash = 0;       // of the parent and the folded name
    uint32_t nameSize = 0;
    uint64_t nameAt = 0;
};

char16_t foldUnit(char16_t c) {
    return (c >= 'A' && c <= 'Z') ? char16_t(c - 'A' + 'a') : c;
}

// A key name as 8-bit units (from the source) or UTF-16 units.
struct Name {
    const char* narrow = nullptr;
    const char16_t* wide = nullptr;
    size_t size = 0;

    char16_t operator[](size_t i) const {
        return narrow ? char16_t(static_cast<unsigned char>(narrow[i])) : wide[i];
    }
    static Name of(std::u16string_view s) { return {nullptr, s.data(), s.size()}; }
};

template <typename Unit>
uint32_t hashUnits(uint32_t parent, const Unit* units, size_t size) {
    uint64_t h = (14695981039346656037ULL ^ parent) * 1099511628211ULL;
    for (size_t i = 0; i < size; ++i) h = (h ^ foldUnit(char16_t(units[i]))) * 1099511628211ULL;
    return uint32_t(h ^ (h >> 32));
}

// The same for a name held either way, so that a key finds its node however it is spelled.
uint32_t hashName(uint32_t parent, Name name) {
    return name.narrow
               ? hashUnits(parent, reinterpret_cast<const unsigned char*>(name.narrow), name.size)
               : hashUnits(parent, name.wide, name.size);
}

bool equalNames(Name a, Name b) {
    if (a.size != b.size) return false;
    for (size_t i = 0; i < a.size; ++i) {
        if (foldUnit(a[i]) != foldUnit(b[i])) return false;
    }
    return true;
}

// Names in Wine's order: by their lower-cased units.
int compareNames(Name a, Name b) {
    for (size_t i = 0; i < a.size && i < b.size; ++i) {
        const char16_t x = foldUnit(a[i]), y = foldUnit(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return int(a.size > b.size) - int(a.size < b.size);
}

// Wine's key order: parents before children, siblings by their lower-cased names.
int compareKeys(std::u16string_view a, std::u16string_view b) {
    for (size_t i = 0;; ++i) {
        bool endA = i == a.size() || a[i] == u'\\';
        bool endB = i == b.size() || b[i] == u'\\';
        if (endA && endB) {
            if (i == a.size() || i == b.size()) return int(i != a.size()) - int(i != b.size());
        } else if (endA || endB) {
            return endA ? -1 : 1;
        } else if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
}

// The components of a key path held with single backslashes.
std::vector<std::u16string_view> components(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string_view withoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

bool isBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

size_t lineEnd(std::string_view text, size_t from) {
    const void* nl = std::memchr(text.data() + from, '\n', text.size() - from);
    return nl ? size_t(static_cast<const char*>(nl) - text.data()) + 1 : text.size();
}

// Cuts a block's body into its entries: each line, a value together with the lines it goes
// on over (while a line ends with '\'). Calls f(begin, size, isValue) for each.
template <typename F>
void forEachEntryIn(std::string_view text, size_t begin, size_t end, F&& f) {
    const std::string_view body = text.substr(0, end);
    for (size_t pos = begin; pos < end;) {
        const size_t start = pos;
        pos = lineEnd(body, pos);
        const char first = body[start];
        const bool isValue = first == '"' || first == '@';
        if (isValue) {
            while (withoutLineEnd(body.substr(start, pos - start)).ends_with('\\') && pos < end)
                pos = lineEnd(body, pos);
        }
        f(start, pos - start, isValue);
    }
}

// The root handles that have names, with their short and full names.
struct RootNames {
    RegRoot root;
    std::string_view shortName;
    std::string_view name;
};
constexpr RootNames kRootNames[] = {
    {RegRoot::LocalMachine, "HKLM", "HKEY_LOCAL_MACHINE"},
    {RegRoot::CurrentUser, "HKCU", "HKEY_CURRENT_USER"},
    {RegRoot::ClassesRoot, "HKCR", "HKEY_CLASSES_ROOT"},
    {RegRoot::CurrentConfig, "HKCC", "HKEY_CURRENT_CONFIG"},
};

}  // namespace

std::string_view regRootName(RegRoot root) {
    for (const RootNames& names : kRootNames) {
        if (names.root == root) return names.name;
    }
    return {};
}

std::optional<RegRoot> regRootByShortName(std::string_view shortName) {
    for (const RootNames& names : kRootNames) {
        if (names.shortName == shortName) return names.root;
    }
    return std::nullopt;
}

struct RegistryFile::Impl {
    // The bytes the file was parsed from, shared by its copies; `source` views them.
    std::shared_ptr<const void> held;
    std::string_view source;
    std::string preamble;  // the signature and header lines before the first key
    std::vector<Block> blocks;
    std::vector<uint32_t> order;       // blocks in the file's order, deleted ones included
    std::vector<uint32_t> duplicates;  // blocks of a key that has an earlier block
    std::deque<Edit> edits;            // a deque: an Edit stays where it is as others are added
    std::vector<Node> nodes = std::vector<Node>(1);  // [0]: the root
    std::u16string names;                            // names that are not in the source
    std::vector<uint32_t> slots;                     // (parent, name) -> node, open addressing
    size_t slotsUsed = 0;                            // nodes and removed ones
    bool orderHasDeleted = false;

    static constexpr uint32_t kFreeSlot = kNone;
    static constexpr uint32_t kRemovedSlot = kNone - 1;

    std::string_view text(const Piece& p) const { return p.view(source); }
    Name nameOf(const Node& n) const {
        if (n.nameAt & Node::kInNames)
            return {nullptr, names.data() + (n.nameAt & ~Node::kInNames), n.nameSize};
        return {source.data() + n.nameAt, nullptr, n.nameSize};
    }
    bool alive(uint32_t block) const { return blocks[block].node != kNone; }

    // The tree of keys.
    uint32_t findChild(uint32_t parent, Name name, uint32_t hash) const;
    uint32_t findChild(uint32_t parent, Name name) const {
        return findChild(parent, name, hashName(parent, name));
    }
    uint32_t addChild(uint32_t parent, Name name, uint32_t hash, uint64_t nameAt, bool inOrder);
    void insertSlot(uint32_t node);
    void growSlots();
    uint32_t findNode(std::u16string_view path) const;
    uint32_t makeNode(std::u16string_view path, bool inOrder);
    std::u16string pathOf(uint32_t node) const;
    void removeSubtree(uint32_t node);
    template <typename F>
    void forEachNodeBelow(uint32_t node, F&& f) const;

    // Reading the source.
    bool parse(std::string* error);
    uint32_t headerNode(size_t begin, size_t end);
    std::vector<std::pair<std::string_view, uint32_t>> lastHeader;  // its components' nodes
    std::vector<std::pair<std::string_view, uint32_t>> header;

    // Blocks and their lines.
    std::string_view headText(const Block& b) const {
        return b.edit != kNone ? text(edits[b.edit].head) : source.substr(b.begin, b.headSize);
    }
    std::u16string blockPath(uint32_t block) const;
    template <typename F>
    void forEachEntry(const Block& b, F&& f) const;
    std::optional<std::string_view> findValueLine(const Block& b, std::u16string_view name) const;
    Edit& edit(uint32_t block);
    int findEntry(const Edit& e, std::u16string_view name) const;
    void appendEntry(Edit& e, std::string raw);
    void endWithNewline(uint32_t block);

    const Block* find(std::u16string_view path) const {
        const uint32_t node = findNode(path);
        return node == kNone || nodes[node].block == kNone ? nullptr : &blocks[nodes[node].block];
    }
    bool exists(std::u16string_view path) const { return findNode(path) != kNone; }
    void dropDeleted();
    size_t insertionPoint(std::u16string_view key);
    void placeBlock(uint32_t block, uint32_t node);

    std::optional<rf::WireValue> wireValue(std::string_view key, std::string_view name) const;
    bool setWire(std::string_view key, rf::WireValue wire, bool createKey, int64_t now);
    std::u16string spelledAsExisting(std::u16string_view path) const;
    uint32_t insertBlock(std::u16string_view path, int64_t now);
    bool write(const std::function<bool(std::string_view)>& sink) const;
    bool endsMidValue() const;
};

uint32_t RegistryFile::Impl::findChild(uint32_t parent, Name name, uint32_t hash) const {
    if (slots.empty()) return kNone;
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint32_t at = slots[i];
        if (at == kFreeSlot) return kNone;
        if (at == kRemovedSlot) continue;
        const Node& n = nodes[at];
        if (n.hash == hash && n.parent == parent && equalNames(nameOf(n), name)) return at;
    }
}

void RegistryFile::Impl::growSlots() {
    std::vector<uint32_t> old;
    old.swap(slots);
    slots.assign(std::max<size_t>(1024, old.size() * 2), kFreeSlot);
    slotsUsed = 0;
    for (uint32_t at : old) {
        if (at != kFreeSlot && at != kRemovedSlot) insertSlot(at);
    }
}

void RegistryFile::Impl::insertSlot(uint32_t node) {
    if ((slotsUsed + 1) * 2 > slots.size()) growSlots();
    const size_t mask = slots.size() - 1;
    size_t i = nodes[node].hash & mask;
    while (slots[i] != kFreeSlot && slots[i] != kRemovedSlot) i = (i + 1) & mask;
    if (slots[i] == kFreeSlot) ++slotsUsed;
    slots[i] = node;
}

// A new child of `parent`: last among its siblings while the file is read (the order in which
// the file names them), else in Wine's order among them.
uint32_t RegistryFile::Impl::addChild(uint32_t parent, Name name, uint32_t hash, uint64_t nameAt,
                                      bool inOrder) {
    const uint32_t id = uint32_t(nodes.size());
    Node n;
    n.parent = parent;
    n.hash = hash;
    n.nameSize = uint32_t(name.size);
    n.nameAt = nameAt;
    nodes.push_back(n);
    Node& p = nodes[parent];
    uint32_t before = kNone;
    if (inOrder) {
        for (before = p.firstChild; before != kNone; before = nodes[before].next) {
            if (compareNames(nameOf(nodes[before]), name) > 0) break;
        }
    }
    Node& child = nodes[id];
    if (before == kNone) {
        child.prev = p.lastChild;
        if (p.lastChild != kNone)
            nodes[p.lastChild].next = id;
        else
            p.firstChild = id;
        p.lastChild = id;
    } else {
        child.next = before;
        child.prev = nodes[before].prev;
        if (child.prev != kNone)
            nodes[child.prev].next = id;
        else
            p.firstChild = id;
        nodes[before].prev = id;
    }
    insertSlot(id);
    return id;
}

uint32_t RegistryFile::Impl::findNode(std::u16string_view path) const {
    uint32_t node = 0;
    for (std::u16string_view part : components(path)) {
        node = findChild(node, Name::of(part));
        if (node == kNone) return kNone;
    }
    return node;
}

// The node of `path`, made with its parents where missing, spelled as `path` spells them;
// `inOrder`: new ones go among their siblings in Wine's order, else last.
uint32_t RegistryFile::Impl::makeNode(std::u16string_view path, bool inOrder) {
    uint32_t node = 0;
    for (std::u16string_view part : components(path)) {
        const uint32_t hash = hashName(node, Name::of(part));
        uint32_t child = findChild(node, Name::of(part), hash);
        if (child == kNone) {
            const uint64_t at = names.size() | Node::kInNames;
            names += part;
            child = addChild(node, Name::of(part), hash, at, inOrder);
        }
        node = child;
    }
    return node;
}

std::u16string RegistryFile::Impl::pathOf(uint32_t node) const {
    std::vector<uint32_t> chain;
    for (; node != 0 && node != kNone; node = nodes[node].parent) chain.push_back(node);
    std::u16string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += u'\\';
        const Name name = nameOf(nodes[*it]);
        for (size_t i = 0; i < name.size; ++i) path += name[i];
    }
    return path;
}

template <typename F>
void RegistryFile::Impl::forEachNodeBelow(uint32_t node, F&& f) const {
    std::vector<uint32_t> stack{node};
    while (!stack.empty()) {
        const uint32_t at = stack.back();
        stack.pop_back();
        f(at);
        for (uint32_t c = nodes[at].lastChild; c != kNone; c = nodes[c].prev) stack.push_back(c);
    }
}

// The key and everything below it leave the tree, and their blocks the file.
void RegistryFile::Impl::removeSubtree(uint32_t node) {
    forEachNodeBelow(node, [&](uint32_t at) {
        Node& n = nodes[at];
        if (n.block != kNone) blocks[n.block].node = kNone;
        const size_t mask = slots.size() - 1;
        size_t i = n.hash & mask;
        while (slots[i] != at) i = (i + 1) & mask;
        slots[i] = kRemovedSlot;
    });
    Node& n = nodes[node];
    Node& p = nodes[n.parent];
    if (n.prev != kNone)
        nodes[n.prev].next = n.next;
    else
        p.firstChild = n.next;
    if (n.next != kNone)
        nodes[n.next].prev = n.prev;
    else
        p.lastChild = n.prev;
    forEachNodeBelow(node, [&](uint32_t at) {
        nodes[at].parent = kRemoved;
        nodes[at].block = kNone;
    });
    for (uint32_t d : duplicates) {
        if (alive(d) && nodes[blocks[d].node].parent == kRemoved) blocks[d].node = kNone;
    }
    orderHasDeleted = true;
}

// The node of the key header in the line source[begin, end), made where missing; kNone when
// the line is no key header. Plain headers (printable ASCII, components separated by "\\")
// are read in place, and the components they share with the previous header are not looked
// up again: consecutive keys share most of their path.
uint32_t RegistryFile::Impl::headerNode(size_t begin, size_t end) {
    const char* d = source.data();
    header.clear();
    bool plain = true;
    size_t start = begin + 1;
    for (size_t i = start;; ++i) {
        const auto c = static_cast<unsigned char>(i < end ? d[i] : '\n');
        if (c == ']' || c == '\\') {
            if (i > start) header.emplace_back(std::string_view(d + start, i - start), kNone);
            if (c == ']') break;
            if (i + 1 == end || d[i + 1] != '\\') {
                plain = false;
                break;
            }
            start = ++i + 1;
        } else if (c < 0x20 || c >= 0x7F) {
            plain = false;
            break;
        }
    }
    if (!plain) {
        lastHeader.clear();
        auto path = rf::parseKeyHeader(std::string_view(d + begin, end - begin));
        if (!path) return kNone;
        return makeNode(*path, false);  // rare: its names go to the tree's own store
    }
    uint32_t node = 0;
    bool shared = true;
    for (size_t k = 0; k < header.size(); ++k) {
        const std::string_view part = header[k].first;
        if (shared && k < lastHeader.size() && lastHeader[k].first == part) {
            node = lastHeader[k].second;
        } else {
            shared = false;
            const Name name{part.data(), nullptr, part.size()};
            const uint32_t hash = hashName(node, name);
            uint32_t child = findChild(node, name, hash);
            if (child == kNone)
                child = addChild(node, name, hash, uint64_t(part.data() - d), false);
            node = child;
        }
        header[k].second = node;
    }
    header.swap(lastHeader);
    return node;
}

// Cuts the source into the preamble (signature and header lines) and the key blocks: a blank
// line just before a key's header belongs to its block, and a value goes on over the lines
// after one that ends with '\'.
bool RegistryFile::Impl::parse(std::string* error) {
    const std::string_view t = source;
    size_t pos = 0;
    size_t lineNumber = 0;
    size_t pendingBlank = std::string_view::npos;  // a blank line just before this one
    size_t firstHead = t.size();
    uint32_t current = kNone;
    auto close = [&](size_t end) -> bool {
        if (current == kNone) return true;
        Block& b = blocks[current];
        const uint64_t size = end - b.begin - b.headSize;
        if (size > std::numeric_limits<uint32_t>::max()) return false;
        b.bodySize = uint32_t(size);
        return true;
    };
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    while (pos < t.size()) {
        const size_t begin = pos;
        pos = lineEnd(t, pos);
        ++lineNumber;
        const std::string_view line = t.substr(begin, pos - begin);
        if (withoutLineEnd(line).empty()) {
            pendingBlank = begin;
            continue;
        }
        if (line.front() == '[') {
            const uint32_t node = headerNode(begin, pos);
            if (node == kNone) return fail("bad key line " + std::to_string(lineNumber));
            const size_t head = pendingBlank != std::string_view::npos ? pendingBlank : begin;
            pendingBlank = std::string_view::npos;
            if (!close(head) || pos - head > std::numeric_limits<uint32_t>::max())
                return fail("key block too large at line " + std::to_string(lineNumber));
            if (current == kNone) firstHead = head;
            current = uint32_t(blocks.size());
            blocks.push_back({head, uint32_t(pos - head), 0, node, kNone});
            order.push_back(current);
            if (nodes[node].block == kNone)
                nodes[node].block = current;
            else
                duplicates.push_back(current);
            continue;
        }
        pendingBlank = std::string_view::npos;
        if (current == kNone) continue;  // a line of the preamble
        if (line.front() == '"' || line.front() == '@') {
            while (withoutLineEnd(t.substr(begin, pos - begin)).ends_with('\\') && pos < t.size() &&
                   t[pos] != '[') {
                pos = lineEnd(t, pos);
                ++lineNumber;
            }
        }
    }
    if (!close(t.size())) return fail("key block too large at the end of the file");
    preamble = std::string(t.substr(0, firstHead));
    lastHeader.clear();
    lastHeader.shrink_to_fit();
    header.shrink_to_fit();
    return true;
}

// The block's path as its own header spells it.
std::u16string RegistryFile::Impl::blockPath(uint32_t block) const {
    const std::string_view head = headText(blocks[block]);
    const size_t at = head.find('[');
    auto path = at == std::string_view::npos ? std::nullopt : rf::parseKeyHeader(head.substr(at));
    return path ? *path : pathOf(blocks[block].node);
}

template <typename F>
void RegistryFile::Impl::forEachEntry(const Block& b, F&& f) const {
    if (b.edit != kNone) {
        for (const Entry& e : edits[b.edit].entries) {
            if (!f(text(e.raw), e.isValue)) return;
        }
        return;
    }
    const std::string_view t = source;
    bool more = true;
    const size_t body = b.begin + b.headSize;
    forEachEntryIn(t, body, body + b.bodySize, [&](size_t begin, size_t size, bool isValue) {
        if (more) more = f(t.substr(begin, size), isValue);
    });
}

std::optional<std::string_view> RegistryFile::Impl::findValueLine(const Block& b,
                                                                  std::u16string_view name) const {
    std::optional<std::string_view> found;
    forEachEntry(b, [&](std::string_view raw, bool isValue) {
        size_t pos = 0;
        if (!isValue) return true;
        auto entryName = rf::parseValueName(raw, pos);
        if (entryName && rf::equalFold(*entryName, name)) found = raw;
        return !found;
    });
    return found;
}

// The block's own lines, cut apart from the source when it is first changed.
Edit& RegistryFile::Impl::edit(uint32_t block) {
    Block& b = blocks[block];
    if (b.edit != kNone) return edits[b.edit];
    Edit e;
    e.head = Piece(b.begin, b.headSize);
    const size_t body = b.begin + b.headSize;
    forEachEntryIn(source, body, body + b.bodySize, [&](size_t begin, size_t size, bool isValue) {
        e.entries.push_back({Piece(begin, size), isValue});
    });
    b.edit = uint32_t(edits.size());
    edits.push_back(std::move(e));
    return edits.back();
}

int RegistryFile::Impl::findEntry(const Edit& e, std::u16string_view name) const {
    for (size_t i = 0; i < e.entries.size(); ++i) {
        const Entry& entry = e.entries[i];
        size_t pos = 0;
        if (!entry.isValue) continue;
        auto entryName = rf::parseValueName(text(entry.raw), pos);
        if (entryName && rf::equalFold(*entryName, name)) return int(i);
    }
    return -1;
}

// New values go after the block's last line that is not blank.
void RegistryFile::Impl::appendEntry(Edit& e, std::string raw) {
    size_t at = e.entries.size();
    while (at > 0 && isBlankLine(text(e.entries[at - 1].raw))) --at;
    (at > 0 ? e.entries[at - 1].raw : e.head).ensureLineEnd(source);
    e.entries.insert(e.entries.begin() + at, Entry{Piece(std::move(raw)), true});
}

// Before a block is added after it: the block's last line gets its line end.
void RegistryFile::Impl::endWithNewline(uint32_t block) {
    const Block& b = blocks[block];
    if (b.edit == kNone && source[b.begin + b.headSize + b.bodySize - 1] == '\n') return;
    Edit& e = edit(block);
    (e.entries.empty() ? e.head : e.entries.back().raw).ensureLineEnd(source);
}

void RegistryFile::Impl::dropDeleted() {
    if (!orderHasDeleted) return;
    std::erase_if(order, [&](uint32_t b) { return !alive(b); });
    orderHasDeleted = false;
}

// Where a block for the folded path `key` goes: before the first key that sorts after it.
// Wine writes its files in that order, so the blocks are searched by halves.
size_t RegistryFile::Impl::insertionPoint(std::u16string_view key) {
    dropDeleted();
    auto it = std::partition_point(order.begin(), order.end(), [&](uint32_t b) {
        return compareKeys(rf::fold(pathOf(blocks[b].node)), key) <= 0;
    });
    return size_t(it - order.begin());
}

void RegistryFile::Impl::placeBlock(uint32_t block, uint32_t node) {
    blocks[block].node = node;
    if (nodes[node].block == kNone)
        nodes[node].block = block;
    else
        duplicates.push_back(block);
}

// The existing parents of a new key keep the case they were written with.
std::u16string RegistryFile::Impl::spelledAsExisting(std::u16string_view path) const {
    const auto parts = components(path);
    std::u16string spelled;
    uint32_t node = 0;
    size_t k = 0;
    for (; k + 1 < parts.size(); ++k) {
        const uint32_t child = findChild(node, Name::of(parts[k]));
        if (child == kNone) break;
        node = child;
    }
    spelled = pathOf(node);
    for (; k < parts.size(); ++k) {
        if (!spelled.empty()) spelled += u'\\';
        spelled += parts[k];
    }
    return spelled;
}

uint32_t RegistryFile::Impl::insertBlock(std::u16string_view spelled, int64_t now) {
    const std::u16string path = spelledAsExisting(spelled);
    const size_t at = insertionPoint(rf::fold(path));
    if (at == order.size() && !order.empty()) {
        endWithNewline(order.back());
    } else if (order.empty() && !preamble.empty() && preamble.back() != '\n') {
        preamble += '\n';
    }
    const uint32_t id = uint32_t(blocks.size());
    blocks.push_back({});
    blocks[id].edit = uint32_t(edits.size());
    edits.push_back({Piece("\n" + rf::formatKeyHeader(path, now)), {}});
    order.insert(order.begin() + std::ptrdiff_t(at), id);
    placeBlock(id, makeNode(path, true));
    return id;
}

bool RegistryFile::Impl::write(const std::function<bool(std::string_view)>& sink) const {
    if (!preamble.empty() && !sink(preamble)) return false;
    const std::string_view t = source;
    // Unchanged blocks that follow each other in the source go out as one stretch.
    size_t runBegin = 0, runEnd = 0;
    bool inRun = false;
    auto flush = [&] {
        const bool ok = !inRun || sink(t.substr(runBegin, runEnd - runBegin));
        inRun = false;
        return ok;
    };
    for (uint32_t id : order) {
        const Block& b = blocks[id];
        if (b.node == kNone) continue;
        if (b.edit == kNone) {
            if (inRun && b.begin != runEnd && !flush()) return false;
            if (!inRun) runBegin = b.begin;
            runEnd = b.begin + b.headSize + b.bodySize;
            inRun = true;
            continue;
        }
        if (!flush()) return false;
        const Edit& e = edits[b.edit];
        if (!sink(text(e.head))) return false;
        for (const Entry& entry : e.entries) {
            if (!sink(text(entry.raw))) return false;
        }
    }
    return flush();
}

// A file cut short in its last value: the text stops right after a line that says the value
// goes on, or in the middle of a line that does not read or ends a list of bytes.
bool RegistryFile::Impl::endsMidValue() const {
    for (auto at = order.rbegin(); at != order.rend(); ++at) {
        const Block& b = blocks[*at];
        if (b.node == kNone) continue;
        std::string_view raw;
        bool isValue = false;
        forEachEntry(b, [&](std::string_view r, bool v) {
            raw = r;
            isValue = v;
            return true;
        });
        const std::string_view line = withoutLineEnd(raw);
        const bool midLine = !raw.ends_with('\n') && (!rf::parseValue(raw) || line.ends_with(','));
        return isValue && (line.ends_with('\\') || midLine);
    }
    return false;
}

RegistryFile::RegistryFile() : impl_(std::make_unique<Impl>()) {
    impl_->preamble = std::string(kSignature) + "\n";
}
RegistryFile::~RegistryFile() = default;
RegistryFile::RegistryFile(RegistryFile&&) noexcept = default;
RegistryFile& RegistryFile::operator=(RegistryFile&&) noexcept = default;
RegistryFile::RegistryFile(const RegistryFile& other)
    : impl_(std::make_unique<Impl>(*other.impl_)) {}
RegistryFile& RegistryFile::operator=(const RegistryFile& other) {
    if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
    return *this;
}

std::optional<RegistryFile> RegistryFile::parse(std::string_view text, std::string* error) {
    return parseOwned(std::string(text), error);
}

std::optional<RegistryFile> RegistryFile::parseOwned(std::string&& text, std::string* error) {
    auto held = std::make_shared<const std::string>(std::move(text));
    const std::string_view bytes = *held;
    return parseHeld(std::move(held), bytes, error);
}

std::optional<RegistryFile> RegistryFile::parseOwned(std::unique_ptr<char[]> text, size_t size,
                                                     std::string* error) {
    const std::string_view bytes(text.get(), size);
    return parseHeld(std::shared_ptr<const char[]>(std::move(text)), bytes, error);
}

std::optional<RegistryFile> RegistryFile::parseHeld(std::shared_ptr<const void> held,
                                                    std::string_view text, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<RegistryFile> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (withoutLineEnd(text.substr(0, text.find('\n'))) != kSignature) {
        return fail("first line is not \"" + std::string(kSignature) + "\"");
    }
    // Wine never writes NUL bytes; a file holding them was cut short or overwritten.
    if (std::memchr(text.data(), '\0', text.size())) return fail("file holds NUL bytes");
    RegistryFile file;
    Impl& impl = *file.impl_;
    impl.held = std::move(held);
    impl.source = text;
    impl.preamble.clear();
    // Room for the keys a file of this size holds, at about 128 bytes or more each: room that
    // is never used is never touched, so it takes no memory.
    const size_t keys = text.size() / 128 + 16;
    impl.blocks.reserve(keys);
    impl.order.reserve(keys);
    impl.nodes.reserve(keys);
    adviseHugePages(impl.blocks.data(), keys * sizeof(Block));
    adviseHugePages(impl.order.data(), keys * sizeof(uint32_t));
    adviseHugePages(impl.nodes.data(), keys * sizeof(Node));
    if (!impl.parse(error)) return std::nullopt;
    if (impl.endsMidValue()) return fail("file ends in the middle of a value");
    return file;
}

RegistryFile RegistryFile::newFile(std::string_view relativeTo, std::string_view architecture) {
    RegistryFile file;
    std::string& pre = file.impl_->preamble;
    pre += ";; All keys relative to ";
    rf::escape(rf::toUnits(relativeTo), '"', pre);
    pre += "\n";
    if (!architecture.empty()) pre += "\n#arch=" + std::string(architecture) + "\n";
    return file;
}

bool RegistryFile::write(const std::function<bool(std::string_view)>& sink) const {
    // A damaged value that runs on into the key after it ends the file once that key is
    // gone, and the file would read as one cut short: it is not written so.
    if (impl_->endsMidValue()) return false;
    return impl_->write(sink);
}

std::string RegistryFile::serialize() const {
    size_t size = 0;
    impl_->write([&](std::string_view piece) {
        size += piece.size();
        return true;
    });
    std::string out;
    out.reserve(size);
    impl_->write([&](std::string_view piece) {
        out += piece;
        return true;
    });
    return out;
}

bool RegistryFile::keyExists(std::string_view key) const {
    return impl_->exists(rf::keyPath(key));
}

std::optional<rf::WireValue> RegistryFile::Impl::wireValue(std::string_view key,
                                                           std::string_view name) const {
    const Block* block = find(rf::keyPath(key));
    if (!block) return std::nullopt;
    auto line = findValueLine(*block, rf::toUnits(name));
    if (!line) return std::nullopt;
    return rf::parseValue(*line);
}

std::optional<RegValue> RegistryFile::value(std::string_view key, std::string_view name) const {
    auto wire = impl_->wireValue(key, name);
    if (!wire) return std::nullopt;
    RegValue v;
    v.name = rf::toAnsi(wire->name);
    v.type = wire->type;
    v.data = rf::wireToAnsi(wire->type, wire->bytes);
    v.stored = std::move(wire->bytes);
    return v;
}

std::vector<std::string> RegistryFile::valueNames(std::string_view key) const {
    std::vector<std::string> names;
    const Block* block = impl_->find(rf::keyPath(key));
    if (!block) return names;
    impl_->forEachEntry(*block, [&](std::string_view raw, bool isValue) {
        size_t pos = 0;
        if (!isValue) return true;
        if (auto name = rf::parseValueName(raw, pos)) names.push_back(rf::toAnsi(*name));
        return true;
    });
    return names;
}

std::vector<std::string> RegistryFile::subkeys(std::string_view key) const {
    std::vector<std::string> names;
    const uint32_t node = impl_->findNode(rf::keyPath(key));
    if (node == kNone) return names;
    for (uint32_t c = impl_->nodes[node].firstChild; c != kNone; c = impl_->nodes[c].next) {
        const Name name = impl_->nameOf(impl_->nodes[c]);
        std::u16string units(name.size, u'\0');
        for (size_t i = 0; i < name.size; ++i) units[i] = name[i];
        names.push_back(rf::toAnsi(units));
    }
    return names;
}

std::vector<std::string> RegistryFile::keysBelow(std::string_view key) const {
    const Impl& impl = *impl_;
    std::vector<std::string> keys;
    const uint32_t node = impl.findNode(rf::keyPath(key));
    if (node == kNone) return keys;
    // The tree gives the blocks; the file gives their order.
    std::vector<uint32_t> below;
    impl.forEachNodeBelow(node, [&](uint32_t at) {
        if (impl.nodes[at].block != kNone) below.push_back(impl.nodes[at].block);
    });
    for (uint32_t d : impl.duplicates) {
        if (!impl.alive(d)) continue;
        for (uint32_t at = impl.blocks[d].node; at != kNone && at != kRemoved;
             at = impl.nodes[at].parent) {
            if (at == node) {
                below.push_back(d);
                break;
            }
        }
    }
    std::vector<bool> marked(impl.blocks.size());
    for (uint32_t b : below) marked[b] = true;
    for (uint32_t b : impl.order) {
        if (marked[b] && impl.alive(b)) keys.push_back(rf::toAnsi(impl.blockPath(b)));
    }
    return keys;
}

bool RegistryFile::setValue(std::string_view key, const RegValue& value, bool createKey,
                            int64_t now) {
    return impl_->setWire(key,
                          {rf::toUnits(value.name), value.type,
                           rf::storedBytes(value.type, value.data, value.stored)},
                          createKey, now);
}

bool RegistryFile::Impl::setWire(std::string_view key, rf::WireValue wire, bool createKey,
                                 int64_t now) {
    std::u16string path = rf::keyPath(key);
    if (path.empty()) return false;  // values hang from keys, never from the file's root
    const uint32_t node = findNode(path);
    uint32_t block = node == kNone ? kNone : nodes[node].block;
    if (block == kNone) {
        if (!createKey && node == kNone) return false;
        block = insertBlock(path, now);
    }
    Edit& e = edit(block);
    int at = findEntry(e, wire.name);
    if (at < 0) {
        appendEntry(e, rf::formatValue(wire));
        return true;
    }
    // An existing value keeps the case of its name, and its line keeps its line ending.
    Piece& raw = e.entries[at].raw;
    std::string_view old = text(raw);
    size_t pos = 0;
    wire.name = *rf::parseValueName(old, pos);
    std::string line = rf::formatValue(wire);
    if (old.ends_with("\r\n")) line.insert(line.size() - 1, "\r");
    raw.assign(std::move(line));
    return true;
}

bool RegistryFile::appendMultiString(std::string_view key, std::string_view name,
                                     const std::vector<std::string>& elements, int64_t now) {
    std::u16string units;
    if (auto old = impl_->wireValue(key, name)) {
        if (old->type != kRegMultiSz) return false;
        units = rf::bytesToUnits(old->bytes);
    } else if (const Block* block = impl_->find(rf::keyPath(key));
               block && impl_->findValueLine(*block, rf::toUnits(name))) {
        return false;  // there, in a form this file cannot read: left as it is
    }
    // Every element ends with a NUL and the list with one more: drop the list's own NUL and
    // keep the last element's as the separator before the new ones.
    if (units.size() >= 2 && units.back() == 0) units.pop_back();
    if (units.size() == 1 && units.back() == 0) units.clear();  // an empty list
    for (const std::string& element : elements) {
        units += rf::toUnits(element);
        units.push_back(0);
    }
    units.push_back(0);
    return impl_->setWire(key, {rf::toUnits(name), kRegMultiSz, rf::unitsToBytes(units)}, true,
                          now);
}

bool RegistryFile::deleteValue(std::string_view key, std::string_view name) {
    const uint32_t node = impl_->findNode(rf::keyPath(key));
    if (node == kNone || impl_->nodes[node].block == kNone) return false;
    const uint32_t block = impl_->nodes[node].block;
    const std::u16string units = rf::toUnits(name);
    if (!impl_->findValueLine(impl_->blocks[block], units)) return false;
    Edit& e = impl_->edit(block);
    e.entries.erase(e.entries.begin() + impl_->findEntry(e, units));
    return true;
}

bool RegistryFile::deleteKey(std::string_view key, int64_t now) {
    Impl& impl = *impl_;
    const uint32_t node = impl.findNode(rf::keyPath(key));
    if (node == kNone || node == 0) return false;  // the root stays
    const uint32_t parent = impl.nodes[node].parent;
    impl.removeSubtree(node);
    const Node& p = impl.nodes[parent];
    if (parent != 0 && p.block == kNone && p.firstChild == kNone)
        impl.insertBlock(impl.pathOf(parent), now);
    return true;
}

bool RegistryFile::createKey(std::string_view key, int64_t now) {
    std::u16string path = rf::keyPath(key);
    if (!impl_->exists(path)) impl_->insertBlock(path, now);
    return true;
}

bool RegistryFile::importTree(std::string_view key, const RegistryFile& from,
                              std::string_view fromKey, int64_t now) {
    const std::u16string dest = rf::keyPath(key);
    const std::u16string source = rf::keyPath(fromKey);
    if (dest.empty()) return false;
    Impl& impl = *impl_;
    if (impl.exists(dest)) {
        // Some of it is there: key by key, each value going where it belongs.
        for (const std::string& at : from.keysBelow(fromKey)) {
            const std::string to =
                rf::toAnsi(dest) + at.substr(std::min(at.size(), rf::toAnsi(source).size()));
            createKey(to, now);
            for (const std::string& name : from.valueNames(at)) {
                if (const auto value = from.value(at, name)) setValue(to, *value, true, now);
            }
        }
        return true;
    }
    // Nothing is there: the tree's blocks, in Wine's order, go in as one run where the key
    // belongs, since a key's subtree sorts as one stretch of the file.
    const Impl& other = *from.impl_;
    const std::u16string spelled = impl.spelledAsExisting(dest);
    struct Added {
        std::u16string path;
        std::u16string key;
        Edit edit;
    };
    std::vector<Added> added;
    const uint32_t top = other.findNode(source);
    if (top != kNone) {
        std::vector<bool> marked(other.blocks.size());
        other.forEachNodeBelow(top, [&](uint32_t at) {
            if (other.nodes[at].block != kNone) marked[other.nodes[at].block] = true;
        });
        for (uint32_t d : other.duplicates) {
            if (!other.alive(d)) continue;
            for (uint32_t at = other.blocks[d].node; at != kNone && at != kRemoved;
                 at = other.nodes[at].parent) {
                if (at == top) marked[d] = true;
            }
        }
        for (uint32_t b : other.order) {
            if (!marked[b] || !other.alive(b)) continue;
            Added a;
            a.path = spelled + other.blockPath(b).substr(source.size());
            a.key = rf::fold(a.path);
            a.edit.head = Piece("\n" + rf::formatKeyHeader(a.path, now));
            other.forEachEntry(other.blocks[b], [&](std::string_view raw, bool isValue) {
                if (!isValue) return true;
                std::string line(raw);
                if (line.empty() || line.back() != '\n') line += '\n';
                a.edit.entries.push_back({Piece(std::move(line)), true});
                return true;
            });
            added.push_back(std::move(a));
        }
    }
    if (added.empty()) {
        createKey(key, now);
        return true;
    }
    std::stable_sort(added.begin(), added.end(),
                     [](const Added& a, const Added& b) { return compareKeys(a.key, b.key) < 0; });
    const size_t at = impl.insertionPoint(added.front().key);
    if (at == impl.order.size() && !impl.order.empty()) {
        impl.endWithNewline(impl.order.back());
    } else if (impl.order.empty() && !impl.preamble.empty() && impl.preamble.back() != '\n') {
        impl.preamble += '\n';
    }
    std::vector<uint32_t> ids;
    for (Added& a : added) {
        const uint32_t id = uint32_t(impl.blocks.size());
        impl.blocks.push_back({});
        impl.blocks[id].edit = uint32_t(impl.edits.size());
        impl.edits.push_back(std::move(a.edit));
        impl.placeBlock(id, impl.makeNode(a.path, true));
        ids.push_back(id);
    }
    impl.order.insert(impl.order.begin() + std::ptrdiff_t(at), ids.begin(), ids.end());
    return true;
}

}  // namespace velmora::platform
