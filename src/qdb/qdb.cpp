// SPDX-License-Identifier: GPL-3.0-or-later
// Navigation, item reads through the cache, and hidden entries.

#include "qdb/qdb.h"

#include <algorithm>

#include "qdb/qdbcodec.h"
#include "qdb/qdberrors.h"
#include "qdb/qdbformat.h"

namespace velmora {

// Hidden keys always compare without case, whatever caseSensitive_ holds for items.
bool TQDB::HiddenLess::operator()(const std::string& a, const std::string& b) const {
    return qdbCompareKeys(a, b, false) < 0;
}

void TQDB::reportNoData() {
    // When a handler is set it replaces the exception, and the caller returns without moving or
    // reading.
    if (WarnNoData) {
        WarnNoData();
        return;
    }
    throw EQDBNoData(qdbFormat(kMsgEmpty, fileName_));
}

void TQDB::updateFlags() {
    // Both flags are false on an empty list; with a single item, both are true at index 0.
    bof_ = Count() > 0 && itemIndex_ == 0;
    eof_ = Count() > 0 && itemIndex_ == Count() - 1;
}

void TQDB::GoToIndex(int position) {
    // Every check comes before any change, so an empty list or a bad position under a warning
    // handler leaves the position, key and flags as they were. OnNavigate fires only after a real
    // move.
    if (items_.empty()) {
        reportNoData();
        return;
    }
    if (position < 0 || position >= Count()) {
        if (WarnOutOfBounds) {
            WarnOutOfBounds();
            return;
        }
        throw EQDBOutOfBounds(kMsgOutOfBounds);
    }
    itemIndex_ = position;
    currentKey_ = items_[static_cast<size_t>(position)].first;
    // BOF and EOF always describe the current item, whichever move made it current.
    updateFlags();
    if (OnNavigate) OnNavigate();
}

void TQDB::FirstItem() {
    GoToIndex(0);
    updateFlags();
}

void TQDB::LastItem() {
    GoToIndex(Count() - 1);
    updateFlags();
}

void TQDB::NextItem() {
    // At the last item no move happens, OnNavigate is not called and Eof stays true. On an empty
    // list nothing is reported.
    if (itemIndex_ + 1 < Count()) GoToIndex(itemIndex_ + 1);
    updateFlags();
}

void TQDB::PrevItem() {
    // At index 0 nothing moves and BOF stays true.
    if (itemIndex_ - 1 >= 0) GoToIndex(itemIndex_ - 1);
    updateFlags();
}

bool TQDB::FindKey(const std::string& key) {
    // Binary search that settles on the first of equal keys.
    int low = 0, high = Count() - 1;
    bool found = false;
    while (low <= high) {
        int middle = low + (high - low) / 2;
        // The comparison follows caseSensitive_, so items_ must be sorted by that same rule for
        // the search to hold.
        int order = qdbCompareKeys(items_[static_cast<size_t>(middle)].first, key, caseSensitive_);
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (order == 0) {
                found = true;
                low = middle;
            }
        }
    }
    // A match moves there through GoToIndex, so OnNavigate fires before OnFound. When nothing
    // matches, the position stays where it was.
    if (found) {
        GoToIndex(low);
        if (OnFound) OnFound();
    }
    return found;
}

std::string TQDB::KeyAt(int position) {
    if (items_.empty()) {
        reportNoData();
        return {};
    }
    // Unlike GoToIndex, a bad position always throws here; WarnOutOfBounds is not consulted.
    if (position < 0 || position >= Count()) throw EQDBListError(kMsgOutOfBounds);
    return items_[static_cast<size_t>(position)].first;
}

void TQDB::readStored(const std::string& key, const TIndex& entry, std::string& out) {
    // Offset and Length are added in 64 bits, so a large pair cannot wrap below dataLength_ and
    // slip past the check.
    if (static_cast<int64_t>(entry.Offset) + entry.Length > dataLength_) notValid();
    const bool compressed = (entry.Flags & kQdbCompressed) != 0;
    // The stored bytes go to a buffer kept between reads, or straight to `out` when plain.
    std::string& stored = compressed ? stored_ : out;
    stored.resize(static_cast<size_t>(entry.Length));
    if (!workFiles_.readData(static_cast<uint64_t>(entry.Offset), stored.data(), stored.size())) {
        notValid();
    }
    if (compressed) qdbDecodeChunks(stored, out);
    // The decoded bytes are offered to the cache, which keeps them only when they are smaller than
    // its limit.
    cache_.admit(key, out);
}

void TQDB::ReadItem(std::string& stream) {
    if (!open_) throw EQDBNoFile(kMsgNoFile);
    stream.clear();
    if (items_.empty()) {
        reportNoData();
        return;
    }
    const auto& [key, entry] = items_[static_cast<size_t>(itemIndex_)];
    // On a cache hit nothing is read from the file. Any exception from reading or decoding ends in
    // notValid, with the stream emptied so no partial bytes reach the caller.
    try {
        if (!cache_.lookup(key, stream)) readStored(key, entry, stream);
    } catch (...) {
        stream.clear();
        notValid();
    }
}

bool TQDB::HiddenExists(const std::string& key) {
    // The lookup uses HiddenLess, so a hidden key is found whatever its case.
    return hidden_.count(key) != 0;
}

const TIndex& TQDB::hiddenEntry(const std::string& key) const {
    if (!open_) throw EQDBNoFile(kMsgNoFile);
    auto it = hidden_.find(key);
    if (it == hidden_.end()) throw EQDBBadKey(qdbFormat(kMsgBadKey, key));
    return it->second;
}

std::string TQDB::ReadHiddenBytes(const std::string& key) {
    const TIndex& entry = hiddenEntry(key);
    // A zero or negative length yields empty bytes without touching the file.
    if (entry.Length <= 0) return {};
    if (static_cast<int64_t>(entry.Offset) + entry.Length > dataLength_) notValid();
    std::string bytes(static_cast<size_t>(entry.Length), '\0');
    if (!workFiles_.readData(static_cast<uint64_t>(entry.Offset), bytes.data(), bytes.size())) {
        notValid();
    }
    return bytes;
}

std::string TQDB::ReadHiddenText(const std::string& key) {
    std::string text = ReadHiddenBytes(key);
    // The text is cut at the first NUL. When there is none, find returns npos and min keeps the
    // whole text; for example, "abc\0\0" becomes "abc".
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
}

bool TQDB::ReadHiddenBoolean(const std::string& key) {
    const TIndex& entry = hiddenEntry(key);
    // Only a one-byte entry holding exactly 1 reads as true; any other length, or any other byte,
    // gives false.
    if (entry.Length != 1) return false;
    if (static_cast<int64_t>(entry.Offset) + 1 > dataLength_) notValid();
    char byte = 0;
    if (!workFiles_.readData(static_cast<uint64_t>(entry.Offset), &byte, 1)) notValid();
    return byte == 1;
}

int TQDB::ListHiddenKeys(std::vector<std::string>& list, const std::string& prefix) const {
    list.clear();
    for (const auto& [key, entry] : hidden_) {
        // The prefix match compares bytes with case, although keys are ordered without case. An
        // empty prefix lists every hidden key, and the count of keys found is returned.
        if (key.size() >= prefix.size() && key.compare(0, prefix.size(), prefix) == 0) {
            list.push_back(key);
        }
    }
    return static_cast<int>(list.size());
}

std::vector<std::pair<std::string, int32_t>> TQDB::HiddenEntries() const {
    std::vector<std::pair<std::string, int32_t>> out;
    // The order follows HiddenLess: ascending and ignoring case.
    for (const auto& [key, entry] : hidden_) out.emplace_back(key, entry.Length);
    return out;
}

}  // namespace velmora
