// SPDX-License-Identifier: GPL-3.0-or-later
#include "qdb/qdbwriter.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "qdb/qdbcodec.h"
#include "qdb/qdberrors.h"
#include "qdb/qdbformat.h"

namespace velmora {

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A NUL is refused because the index stores each key followed by a NUL.
void checkKey(const std::string& key) {
    if (key.size() > kQdbMaxKeyLength) throw std::invalid_argument("key over 255 characters");
    if (key.find('\0') != std::string::npos) throw std::invalid_argument("key holds a NUL");
}

// The entries in descending key order; a repeated key is refused.
std::vector<const std::pair<std::string, std::string>*> descending(const Entries& entries,
                                                                   bool caseSensitive) {
    std::vector<const std::pair<std::string, std::string>*> order;
    for (const auto& entry : entries) {
        checkKey(entry.first);
        order.push_back(&entry);
    }
    auto before = [&](auto* a, auto* b) {
        return qdbCompareKeys(a->first, b->first, caseSensitive) > 0;
    };
    // Duplicates are found as neighbours after sorting, with the same comparison rule, so "Key"
    // and "KEY" count as one key when case is ignored.
    std::sort(order.begin(), order.end(), before);
    for (size_t i = 1; i < order.size(); ++i) {
        if (qdbCompareKeys(order[i - 1]->first, order[i]->first, caseSensitive) == 0) {
            throw EQDBIndexError(kMsgDuplicate);
        }
    }
    return order;
}

// Anything above the largest int32 throws std::length_error, which is how an oversized section or
// offset is refused.
void appendInt32(std::string& out, int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) throw std::length_error("database too large");
    uint8_t bytes[4];
    qdbWriteInt32(bytes, static_cast<int32_t>(value));
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

// An index record is the key, a NUL, the offset in the data section, the stored size and the
// flags, so 13 bytes plus the key. The offset is the data size before the append, which places
// entries back to back: a first 5-byte entry gets offset 0, and the next one offset 5.
void appendEntry(std::string& data, std::string& index, const std::string& key,
                 const std::string& stored, uint32_t flags) {
    index.append(key);
    index.push_back('\0');
    appendInt32(index, static_cast<int64_t>(data.size()));
    appendInt32(index, static_cast<int64_t>(stored.size()));
    appendInt32(index, flags);
    data.append(stored);
}

// Looks at the first hidden key equal to "QDBCaseSensitive" ignoring case; only the exact single
// byte 01 means true.
bool caseSensitiveKeys(const Entries& hidden) {
    for (const auto& [key, bytes] : hidden) {
        if (qdbKeysEqualIgnoreCase(key, "QDBCaseSensitive")) return bytes == std::string(1, '\1');
    }
    return false;
}

// The length is written in clear before the section is enciphered in place.
void appendSection(std::string& out, std::string section, bool protect, const QdbKey& key) {
    appendInt32(out, static_cast<int64_t>(section.size()));
    if (protect) {
        qdbCipherSection(reinterpret_cast<uint8_t*>(section.data()), section.size(), key);
    }
    out.append(section);
}

}  // namespace

std::string qdbWriteDatabase(const QdbContent& content, const std::string& password,
                             bool compress) {
    std::string data, index;
    // Hidden keys always compare without case.
    auto hidden = descending(content.hidden, false);
    auto items = descending(content.items, caseSensitiveKeys(content.hidden));
    // One count covers both groups; the hidden entries come first, and they are never compressed.
    appendInt32(index, static_cast<int64_t>(hidden.size() + items.size()));
    for (auto* entry : hidden) appendEntry(data, index, entry->first, entry->second, kQdbHidden);
    for (auto* entry : items) {
        std::string stored = compress ? qdbEncode(entry->second) : entry->second;
        appendEntry(data, index, entry->first, stored, compress ? kQdbCompressed : 0);
    }
    // A longer password could never be given to the reader, which keeps 255 characters.
    const std::string kept = password.substr(0, kQdbMaxPasswordLength);
    bool protect = !kept.empty();
    // The length of an unprotected data section stands where a protected file has its
    // password marker: one length would make every reader take the file for protected.
    if (!protect && data.size() == static_cast<size_t>(qdbReadInt32(kQdbPasswordMarker.data()))) {
        throw std::invalid_argument("an unprotected database cannot hold exactly " +
                                    std::to_string(data.size()) +
                                    " bytes of data: give it a password or change one item");
    }
    // The key is derived even without a password, but it is used only when `protect` is set.
    QdbKey key = qdbCipherKey(kept);
    std::string out(kQdbSignature.begin(), kQdbSignature.end());
    if (protect) {
        out.append(kQdbPasswordMarker.begin(), kQdbPasswordMarker.end());
        QdbKey check = qdbPasswordCheck(kept);
        out.append(check.begin(), check.end());
    }
    appendSection(out, std::move(data), protect, key);
    out.append(kQdbIndexMarker.begin(), kQdbIndexMarker.end());
    appendSection(out, std::move(index), protect, key);
    return out;
}

std::string qdbFieldDefinition(uint8_t type, const std::string& name) {
    std::string out(1, static_cast<char>(type));
    out += '.';
    out += name;
    out += '\0';
    return out;
}

std::string qdbFieldRecord(const std::string& value) {
    std::string out;
    appendInt32(out, static_cast<int64_t>(value.size()));
    return out + value;
}

}  // namespace velmora
