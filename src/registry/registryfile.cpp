// SPDX-License-Identifier: GPL-3.0-or-later
// RegistryFile: a registry file held as the text it was read from, cut into key blocks and
// their lines. Only the lines a change touches are rewritten; everything else is written back
// byte for byte from the original text.

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "registry/regformat.h"
#include "registry/registry.h"

namespace velmora::platform {

namespace rf = regformat;

namespace {

constexpr std::string_view kSignature = "WINE REGISTRY Version 2";

// A piece of the file: a range of the text it was read from until a change gives it its own.
// Kept small (one per line of a file that can be hundreds of megabytes): a changed piece
// holds its text through a pointer.
class Piece {
  public:
    Piece() = default;
    Piece(size_t begin, size_t size) : begin_(begin), size_(size) {}
    explicit Piece(std::string own) { assign(std::move(own)); }

    std::string_view view(const std::string& source) const {
        return own_ ? std::string_view(*own_) : std::string_view(source).substr(begin_, size_);
    }
    void assign(std::string text) { own_ = std::make_shared<const std::string>(std::move(text)); }
    void ensureLineEnd(const std::string& source) {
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

struct Block {
    Piece head;           // the blank line before the block (when there is one) and "[path] ..."
    std::u16string path;  // components as written, joined with '\'
    std::u16string key;   // `path` folded, for lookups
    std::vector<Entry> entries;  // #time, #link, values and any other line, in order
};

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

bool isDescendant(std::u16string_view key, std::u16string_view of) {
    if (of.empty()) return !key.empty();
    return key.size() > of.size() && key.starts_with(of) && key[of.size()] == u'\\';
}

std::u16string parentOf(std::u16string_view path) {
    size_t cut = path.rfind(u'\\');
    return std::u16string(cut == std::u16string_view::npos ? std::u16string_view{}
                                                           : path.substr(0, cut));
}

std::string_view withoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

bool isBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Cuts the text into the preamble (signature and header lines) and the key blocks.
class Parser {
  public:
    explicit Parser(const std::string& text) : text_(text) {}
    bool run(std::string& preamble, std::vector<Block>& blocks, std::string* error);

  private:
    Piece nextLine() {
        size_t begin = pos_;
        size_t end = text_.find('\n', pos_);
        pos_ = end == std::string::npos ? text_.size() : end + 1;
        ++lineNumber_;
        return Piece(begin, pos_ - begin);
    }
    std::string_view lineText(size_t begin) const {
        return std::string_view(text_).substr(begin, pos_ - begin);
    }
    bool atKeyLine() const { return pos_ < text_.size() && text_[pos_] == '['; }
    void flushPending(std::string& preamble, std::vector<Block>& blocks);

    const std::string& text_;
    size_t pos_ = 0;
    size_t lineNumber_ = 0;
    size_t pendingBegin_ = 0;  // a blank line that belongs to the next block if one follows
    bool hasPending_ = false;
};

void Parser::flushPending(std::string& preamble, std::vector<Block>& blocks) {
    if (!hasPending_) return;
    size_t size = text_.find('\n', pendingBegin_);
    size = (size == std::string::npos ? text_.size() : size + 1) - pendingBegin_;
    if (blocks.empty()) {
        preamble += std::string_view(text_).substr(pendingBegin_, size);
    } else {
        blocks.back().entries.push_back({Piece(pendingBegin_, size), false});
    }
    hasPending_ = false;
}

bool Parser::run(std::string& preamble, std::vector<Block>& blocks, std::string* error) {
    while (pos_ < text_.size()) {
        size_t begin = pos_;
        nextLine();
        std::string_view line = lineText(begin);
        if (withoutLineEnd(line).empty()) {
            flushPending(preamble, blocks);
            pendingBegin_ = begin;
            hasPending_ = true;
            continue;
        }
        if (line.starts_with('[')) {
            auto path = rf::parseKeyHeader(line);
            if (!path) {
                if (error) *error = "bad key line " + std::to_string(lineNumber_);
                return false;
            }
            size_t headBegin = hasPending_ ? pendingBegin_ : begin;
            hasPending_ = false;
            Block block{Piece(headBegin, pos_ - headBegin), std::move(*path), {}, {}};
            block.key = rf::fold(block.path);
            blocks.push_back(std::move(block));
            continue;
        }
        flushPending(preamble, blocks);
        if (blocks.empty()) {
            preamble += line;
            continue;
        }
        bool isValue = line.starts_with('"') || line.starts_with('@');
        // A value goes on over the next lines while a line ends with '\'.
        while (isValue && withoutLineEnd(lineText(begin)).ends_with('\\') && pos_ < text_.size() &&
               !atKeyLine()) {
            nextLine();
        }
        blocks.back().entries.push_back({Piece(begin, pos_ - begin), isValue});
    }
    flushPending(preamble, blocks);
    return true;
}

}  // namespace

struct RegistryFile::Impl {
    std::shared_ptr<const std::string> source = std::make_shared<const std::string>();
    std::string preamble;  // the signature and header lines before the first key
    std::vector<Block> blocks;
    std::unordered_map<std::u16string, size_t> index;  // folded key -> block
    bool indexed = false;

    std::string_view text(const Piece& p) const { return p.view(*source); }

    Block* find(std::u16string_view key) {
        if (!indexed) reindex();
        auto it = index.find(std::u16string(key));
        return it == index.end() ? nullptr : &blocks[it->second];
    }

    void reindex() {
        index.clear();
        index.reserve(blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) index.emplace(blocks[i].key, i);
        indexed = true;
    }

    bool hasDescendant(std::u16string_view key) const {
        for (const auto& b : blocks) {
            if (isDescendant(b.key, key)) return true;
        }
        return false;
    }

    bool exists(std::u16string_view key) {
        return key.empty() || find(rf::fold(key)) || hasDescendant(rf::fold(key));
    }

    int findEntry(const Block& block, std::u16string_view name) const;
    void appendEntry(Block& block, std::string raw);
    // The stored value `name` of `key` as Wine keeps it; nullopt when missing or unreadable.
    std::optional<rf::WireValue> wireValue(std::string_view key, std::string_view name);
    bool setWire(std::string_view key, rf::WireValue wire, bool createKey, int64_t now);
    std::u16string spelledAsExisting(std::u16string path) const;
    Block& insertBlock(std::u16string_view path, int64_t now);
};

int RegistryFile::Impl::findEntry(const Block& block, std::u16string_view name) const {
    for (size_t i = 0; i < block.entries.size(); ++i) {
        const Entry& e = block.entries[i];
        size_t pos = 0;
        if (!e.isValue) continue;
        auto entryName = rf::parseValueName(text(e.raw), pos);
        if (entryName && rf::equalFold(*entryName, name)) return int(i);
    }
    return -1;
}

// New values go after the block's last line that is not blank.
void RegistryFile::Impl::appendEntry(Block& block, std::string raw) {
    size_t at = block.entries.size();
    while (at > 0 && isBlankLine(text(block.entries[at - 1].raw))) --at;
    (at > 0 ? block.entries[at - 1].raw : block.head).ensureLineEnd(*source);
    block.entries.insert(block.entries.begin() + at, Entry{Piece(std::move(raw)), true});
}

// The existing parents of a new key keep the case they were written with.
std::u16string RegistryFile::Impl::spelledAsExisting(std::u16string path) const {
    std::u16string folded = rf::fold(path);
    for (std::u16string parent = parentOf(folded); !parent.empty(); parent = parentOf(parent)) {
        for (const auto& b : blocks) {
            if (b.key == parent || isDescendant(b.key, parent)) {
                path.replace(0, parent.size(), b.path, 0, parent.size());
                return path;
            }
        }
    }
    return path;
}

Block& RegistryFile::Impl::insertBlock(std::u16string_view spelled, int64_t now) {
    Block block;
    block.path = spelledAsExisting(std::u16string(spelled));
    block.key = rf::fold(block.path);
    block.head = Piece("\n" + rf::formatKeyHeader(block.path, now));
    size_t at = 0;
    while (at < blocks.size() && compareKeys(blocks[at].key, block.key) <= 0) ++at;
    if (at == blocks.size() && !blocks.empty()) {
        Block& last = blocks.back();
        (last.entries.empty() ? last.head : last.entries.back().raw).ensureLineEnd(*source);
    } else if (blocks.empty() && !preamble.empty() && preamble.back() != '\n') {
        preamble += '\n';
    }
    indexed = false;
    return *blocks.insert(blocks.begin() + at, std::move(block));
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

std::optional<RegistryFile> RegistryFile::parseOwned(std::string&& owned, std::string* error) {
    const std::string_view text = owned;
    auto fail = [&](std::string why) -> std::optional<RegistryFile> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (withoutLineEnd(text.substr(0, text.find('\n'))) != kSignature) {
        return fail("first line is not \"" + std::string(kSignature) + "\"");
    }
    // Wine never writes NUL bytes; a file holding them was cut short or overwritten.
    if (text.find('\0') != std::string_view::npos) return fail("file holds NUL bytes");
    RegistryFile file;
    Impl& impl = *file.impl_;
    impl.source = std::make_shared<const std::string>(std::move(owned));
    impl.preamble.clear();
    impl.blocks.reserve(text.size() / 160);
    if (!Parser(*impl.source).run(impl.preamble, impl.blocks, error)) return std::nullopt;
    // A file cut short in its last value: the text stops right after a line that says the
    // value goes on, or in the middle of a line that does not read or ends a list of bytes.
    if (!impl.blocks.empty() && !impl.blocks.back().entries.empty()) {
        const Entry& last = impl.blocks.back().entries.back();
        const std::string_view raw = impl.text(last.raw);
        const std::string_view line = withoutLineEnd(raw);
        const bool midLine = !raw.ends_with('\n') && (!rf::parseValue(raw) || line.ends_with(','));
        if (last.isValue && (line.ends_with('\\') || midLine))
            return fail("file ends in the middle of a value");
    }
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

std::string RegistryFile::serialize() const {
    const Impl& impl = *impl_;
    size_t size = impl.preamble.size();
    for (const auto& b : impl.blocks) {
        size += impl.text(b.head).size();
        for (const auto& e : b.entries) size += impl.text(e.raw).size();
    }
    std::string out;
    out.reserve(size);
    out += impl.preamble;
    for (const auto& b : impl.blocks) {
        out += impl.text(b.head);
        for (const auto& e : b.entries) out += impl.text(e.raw);
    }
    return out;
}

bool RegistryFile::keyExists(std::string_view key) const {
    return impl_->exists(rf::keyPath(key));
}

std::optional<rf::WireValue> RegistryFile::Impl::wireValue(std::string_view key,
                                                           std::string_view name) {
    const Block* block = find(rf::fold(rf::keyPath(key)));
    if (!block) return std::nullopt;
    int at = findEntry(*block, rf::toUnits(name));
    if (at < 0) return std::nullopt;
    return rf::parseValue(text(block->entries[at].raw));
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
    const Block* block = impl_->find(rf::fold(rf::keyPath(key)));
    if (!block) return names;
    for (const auto& e : block->entries) {
        size_t pos = 0;
        if (!e.isValue) continue;
        auto name = rf::parseValueName(impl_->text(e.raw), pos);
        if (name) names.push_back(rf::toAnsi(*name));
    }
    return names;
}

std::vector<std::string> RegistryFile::subkeys(std::string_view key) const {
    std::u16string folded = rf::fold(rf::keyPath(key));
    size_t start = folded.empty() ? 0 : folded.size() + 1;
    std::vector<std::string> names;
    std::unordered_set<std::u16string> seen;
    for (const auto& b : impl_->blocks) {
        if (!isDescendant(b.key, folded)) continue;
        size_t end = b.path.find(u'\\', start);
        std::u16string child =
            b.path.substr(start, end == std::u16string::npos ? end : end - start);
        if (seen.insert(rf::fold(child)).second) names.push_back(rf::toAnsi(child));
    }
    return names;
}

std::vector<std::string> RegistryFile::keysBelow(std::string_view key) const {
    const std::u16string folded = rf::fold(rf::keyPath(key));
    std::vector<std::string> keys;
    for (const auto& b : impl_->blocks) {
        if (b.key == folded || isDescendant(b.key, folded)) keys.push_back(rf::toAnsi(b.path));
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
    Block* block = find(rf::fold(path));
    if (!block) {
        if (!createKey && !hasDescendant(rf::fold(path))) return false;
        block = &insertBlock(path, now);
    }
    int at = findEntry(*block, wire.name);
    if (at < 0) {
        appendEntry(*block, rf::formatValue(wire));
        return true;
    }
    // An existing value keeps the case of its name, and its line keeps its line ending.
    Piece& raw = block->entries[at].raw;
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
    } else if (const Block* block = impl_->find(rf::fold(rf::keyPath(key)));
               block && impl_->findEntry(*block, rf::toUnits(name)) >= 0) {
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
    Block* block = impl_->find(rf::fold(rf::keyPath(key)));
    if (!block) return false;
    int at = impl_->findEntry(*block, rf::toUnits(name));
    if (at < 0) return false;
    block->entries.erase(block->entries.begin() + at);
    return true;
}

bool RegistryFile::deleteKey(std::string_view key, int64_t now) {
    std::u16string folded = rf::fold(rf::keyPath(key));
    if (folded.empty()) return false;  // the root stays
    std::u16string parent;
    auto& blocks = impl_->blocks;
    size_t kept = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].key == folded || isDescendant(blocks[i].key, folded)) {
            if (parent.empty()) parent = parentOf(blocks[i].path.substr(0, folded.size()));
            continue;
        }
        if (kept != i) blocks[kept] = std::move(blocks[i]);
        ++kept;
    }
    if (kept == blocks.size()) return false;
    blocks.resize(kept);
    impl_->indexed = false;
    if (!parent.empty() && !impl_->exists(parent)) impl_->insertBlock(parent, now);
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
    const std::u16string foldedDest = rf::fold(dest);
    const std::u16string foldedSource = rf::fold(source);
    const auto below = [](const Block& b, const std::u16string& folded) {
        return b.key == folded || isDescendant(b.key, folded);
    };
    bool present = false;
    for (const Block& b : impl_->blocks) present = present || below(b, foldedDest);
    if (present) {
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
    const std::u16string spelled = impl_->spelledAsExisting(dest);
    std::vector<Block> added;
    for (const Block& b : from.impl_->blocks) {
        if (!below(b, foldedSource)) continue;
        Block block;
        block.path = spelled + b.path.substr(source.size());
        block.key = rf::fold(block.path);
        block.head = Piece("\n" + rf::formatKeyHeader(block.path, now));
        for (const Entry& e : b.entries) {
            if (!e.isValue) continue;
            std::string raw(from.impl_->text(e.raw));
            if (raw.empty() || raw.back() != '\n') raw += '\n';
            block.entries.push_back({Piece(std::move(raw)), true});
        }
        added.push_back(std::move(block));
    }
    if (added.empty()) {
        createKey(key, now);
        return true;
    }
    std::stable_sort(added.begin(), added.end(),
                     [](const Block& a, const Block& b) { return compareKeys(a.key, b.key) < 0; });
    auto& blocks = impl_->blocks;
    size_t at = 0;
    while (at < blocks.size() && compareKeys(blocks[at].key, added.front().key) <= 0) ++at;
    if (at == blocks.size() && !blocks.empty()) {
        Block& last = blocks.back();
        (last.entries.empty() ? last.head : last.entries.back().raw).ensureLineEnd(*impl_->source);
    } else if (blocks.empty() && !impl_->preamble.empty() && impl_->preamble.back() != '\n') {
        impl_->preamble += '\n';
    }
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(at),
                  std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    impl_->indexed = false;
    return true;
}

}  // namespace velmora::platform
