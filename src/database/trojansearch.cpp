// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/trojansearch.h"

namespace velmora {

namespace {

// Folds only A to Z, whatever the locale, so the bytes of UTF-8 names pass through unchanged.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `lowered` must already be lower case, because only the name's characters are folded; a name
// shorter than the prefix can never match.
bool beginsWith(std::string_view name, std::string_view lowered) {
    if (name.size() < lowered.size()) return false;
    for (size_t i = 0; i < lowered.size(); ++i) {
        if (asciiLower(name[i]) != lowered[i]) return false;
    }
    return true;
}

}  // namespace

int quicksearch(const ttrojans& table, std::string_view text) {
    if (text.empty()) return -1;
    std::string lowered(text);
    // The text is folded once here rather than on every comparison; for example "Ab" becomes "ab"
    // and then matches "abc".
    for (char& c : lowered) c = asciiLower(c);
    for (int i = 0; i < table.count(); ++i) {
        if (beginsWith(table.trojan[static_cast<size_t>(i)].name, lowered)) return i;
    }
    return -1;
}

TrojanInfo trojaninfo(const ttrojanrec& trojan) {
    TrojanInfo info;
    info.dates = "Created: " + trojan.created;
    if (!trojan.modified.empty()) info.dates += " Modified: " + trojan.modified;
    info.description = trojan.description == "-" ? kDescriptionUnavailable : trojan.description;
    return info;
}

}  // namespace velmora
