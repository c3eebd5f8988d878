// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/cleanerlist.h"

#include <algorithm>

namespace velmora {

// A record: its id, a byte of flags, then what the flags announce: root and rootname (a
// length and the bytes), then target and param each coded against the same text of the
// record before as how many characters to drop from its end and the characters to add.
// Lengths are base-128 varints; a drop and an add both below 16 share one byte.

namespace {

constexpr unsigned kHasRoot = 1;
constexpr unsigned kSameTarget = 2;
constexpr unsigned kShortTarget = 4;
constexpr unsigned kShortParam = 8;

void putLength(std::string& out, size_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<char>((n & 0x7F) | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

size_t getLength(const std::string& in, size_t& at) {
    size_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(in[at++]);
        n |= static_cast<size_t>(byte & 0x7F) << shift;
        if (byte < 0x80) return n;
    }
}

struct Change {
    size_t drop = 0;  // characters taken off the end of the text before
    size_t keep = 0;  // characters of the new text that the one before already has
    size_t add = 0;   // characters added after those
    bool isShort() const { return drop < 16 && add < 16; }
};

Change changeFrom(const std::string& last, const std::string& text) {
    const size_t limit = std::min(last.size(), text.size());
    const size_t common = static_cast<size_t>(
        std::mismatch(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(limit), text.begin())
            .first -
        last.begin());
    return {last.size() - common, common, text.size() - common};
}

void putText(std::string& out, const Change& change, const std::string& text) {
    if (change.isShort()) {
        out.push_back(static_cast<char>(change.drop << 4 | change.add));
    } else {
        putLength(out, change.drop);
        putLength(out, change.add);
    }
    out.append(text, change.keep);
}

void getText(const std::string& in, size_t& at, bool isShort, std::string& text) {
    size_t drop, add;
    if (isShort) {
        const auto byte = static_cast<unsigned char>(in[at++]);
        drop = byte >> 4;
        add = byte & 15;
    } else {
        drop = getLength(in, at);
        add = getLength(in, at);
    }
    text.resize(text.size() - drop);
    text.append(in, at, add);
    at += add;
}

}  // namespace

void CleanerList::push_back(const tcleanrec& item) {
    const bool hasRoot = item.root != platform::RegRoot::None || !item.rootname.empty();
    const bool sameTarget = item.target == lastTarget_;
    const Change target = changeFrom(lastTarget_, item.target);
    const Change param = changeFrom(lastParam_, item.param);
    const unsigned flags = (hasRoot ? kHasRoot : 0) | (sameTarget ? kSameTarget : 0) |
                           (target.isShort() ? kShortTarget : 0) |
                           (param.isShort() ? kShortParam : 0);
    bytes_.push_back(static_cast<char>(item.id));
    bytes_.push_back(static_cast<char>(flags));
    if (hasRoot) {
        putLength(bytes_, static_cast<uint32_t>(item.root));
        putLength(bytes_, item.rootname.size());
        bytes_.append(item.rootname);
    }
    if (!sameTarget) {
        putText(bytes_, target, item.target);
        lastTarget_ = item.target;
    }
    putText(bytes_, param, item.param);
    lastParam_ = item.param;
    ++count_;
}

void CleanerList::clear() {
    *this = CleanerList();
}

CleanerList::const_iterator::const_iterator(const std::string* bytes, size_t at)
    : bytes_(bytes), at_(at) {
    decode();
}

CleanerList::const_iterator& CleanerList::const_iterator::operator++() {
    at_ = next_;
    decode();
    return *this;
}

void CleanerList::const_iterator::decode() {
    if (at_ >= bytes_->size()) return;
    size_t at = at_;
    const std::string& in = *bytes_;
    current_.id = static_cast<uint8_t>(in[at++]);
    const auto flags = static_cast<unsigned char>(in[at++]);
    if (flags & kHasRoot) {
        current_.root = static_cast<platform::RegRoot>(getLength(in, at));
        const size_t n = getLength(in, at);
        current_.rootname.assign(in, at, n);
        at += n;
    } else {
        current_.root = platform::RegRoot::None;
        current_.rootname.clear();
    }
    if (!(flags & kSameTarget)) getText(in, at, flags & kShortTarget, current_.target);
    getText(in, at, flags & kShortParam, current_.param);
    next_ = at;
}

}  // namespace velmora
