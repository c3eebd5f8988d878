#include "database/cleanerlist.h"

#include <algorithm>

namespace velmora {

// A record: id, root, rootname whole, then target and param each as the length it shares
// with the record before, the length of the rest and the rest. Lengths are base-128 varints.

namespace {

void putLength(std::string& out, size_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<char>(n & 0x7F | 0x80));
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

size_t shared(const std::string& a, const std::string& b) {
    return static_cast<size_t>(std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()),
                                             b.begin())
                                   .first -
                               a.begin());
}

void putText(std::string& out, std::string& last, const std::string& text) {
    const size_t common = shared(last, text);
    putLength(out, common);
    putLength(out, text.size() - common);
    out.append(text, common);
    last = text;
}

void getText(const std::string& in, size_t& at, std::string& text) {
    const size_t common = getLength(in, at);
    const size_t rest = getLength(in, at);
    text.resize(common);
    text.append(in, at, rest);
    at += rest;
}

}  // namespace

void CleanerList::push_back(const tcleanrec& item) {
    bytes_.push_back(static_cast<char>(item.id));
    putLength(bytes_, static_cast<uint32_t>(item.root));
    putLength(bytes_, item.rootname.size());
    bytes_.append(item.rootname);
    putText(bytes_, lastTarget_, item.target);
    putText(bytes_, lastParam_, item.param);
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
    current_.root = static_cast<platform::RegRoot>(getLength(in, at));
    const size_t n = getLength(in, at);
    current_.rootname.assign(in, at, n);
    at += n;
    getText(in, at, current_.target);
    getText(in, at, current_.param);
    next_ = at;
}

}  // namespace velmora
