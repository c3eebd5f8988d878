// SPDX-License-Identifier: GPL-3.0-or-later
#include "dbjson.h"

#include <cstdio>
#include <exception>

namespace velmora::dbtool {

namespace {

// Builds {"key": ..., "values": {...}} for the item the database is positioned on, with values
// keyed by field name in field order.
std::string itemJson(TQDBItem& db) {
    std::string out = "{\"key\": " + jsonString(db.CurrentKey()) + ", \"values\": {";
    bool first = true;
    for (int i = 0; i < db.FieldCount(); ++i) {
        // A name borne by several fields reads as its first field, as lookups by name do.
        if (db.FieldIndex(db.FieldName(i)) != i) continue;
        std::string value;
        try {
            // FieldAsText may throw for one field; the catch writes {"error": message} in place of
            // that value, so one unreadable field does not end the whole dump.
            value = jsonString(db.FieldAsText(i));
        } catch (const std::exception& error) {
            value = "{\"error\": " + jsonString(error.what()) + "}";
        }
        // `first` is kept apart from `i` because skipped duplicate names would otherwise leave a
        // leading comma.
        out += (first ? "" : ", ") + jsonString(db.FieldName(i)) + ": " + value;
        first = false;
    }
    return out + "}}";
}

}  // namespace

std::string jsonString(std::string_view bytes) {
    std::string out = "\"";
    for (char c : bytes) {
        // The range test uses the unsigned value, since `char` may be signed and bytes of 0x80 or
        // more would then compare as negative.
        auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20 || u >= 0x7F) {
                    char escape[7];
                    std::snprintf(escape, sizeof escape, "\\u%04x", u);
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string dumpDatabase(TQDBItem& db) {
    std::string out = "{\"case_sensitive\": ";
    out += db.CaseSensitive() ? "true" : "false";
    out += ", \"fields\": [";
    for (int i = 0; i < db.FieldCount(); ++i) {
        out += (i ? ", " : "") + std::string("{\"name\": ") + jsonString(db.FieldName(i)) +
               ", \"type\": " + std::to_string(db.FieldType(i)) + "}";
    }
    out += "], \"hidden\": [";
    bool first = true;
    // Hidden entries show only their key and length, not their bytes.
    for (const auto& [key, length] : db.HiddenEntries()) {
        out += (first ? "" : ", ") + std::string("{\"key\": ") + jsonString(key) +
               ", \"length\": " + std::to_string(length) + "}";
        first = false;
    }
    out += "], \"items\": [";
    // FirstItem is not called on an empty database. The loop writes the current item before
    // testing Eof, so it expects Eof to be true while the last item is current; with one item,
    // that item is written and NextItem is never called.
    if (db.Count() > 0) {
        db.FirstItem();
        while (true) {
            out += itemJson(db);
            if (db.Eof()) break;
            out += ", ";
            db.NextItem();
        }
    }
    return out + "]}\n";
}

namespace {

std::string jsonStrings(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + jsonString(texts[i]);
    return out + "]";
}

// A FingerprintList is read through size() and text(i).
std::string jsonStrings(const FingerprintList& texts) {
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + jsonString(texts.text(i));
    return out + "]";
}

std::string trojanJson(const ttrojanrec& trojan) {
    std::string out =
        "{\"name\": " + jsonString(trojan.name) + ", \"created\": " + jsonString(trojan.created) +
        ", \"modified\": " + jsonString(trojan.modified) +
        ", \"description\": " + jsonString(trojan.description) +
        ", \"fingerprints\": " + jsonStrings(trojan.fingerprints) + ", \"cleaners\": [";
    // A separate counter places the separators, since the range-for gives no index.
    size_t i = 0;
    for (const tcleanrec& c : trojan.cleaners) {
        out += (i++ ? ", " : "") + std::string("{\"id\": ") + std::to_string(c.id) +
               ", \"target\": " + jsonString(c.target) + ", \"param\": " + jsonString(c.param) +
               "}";
    }
    return out + "]}";
}

}  // namespace

// "count" is whatever table.count() reports and is written apart from the "trojans" array, not
// taken from its length.
std::string trojanTableJson(const ttrojans& table, const std::string& info,
                            const std::vector<std::string>& exceptions) {
    std::string out =
        "{\"info\": " + jsonString(info) + ", \"version\": " + jsonString(table.version) +
        ", \"created\": " + jsonString(table.created) +
        ", \"modified\": " + jsonString(table.modified) +
        ", \"count\": " + std::to_string(table.count()) +
        ", \"fingerprintcount\": " + std::to_string(table.fingerprintcount) + ", \"trojans\": [";
    for (size_t i = 0; i < table.trojan.size(); ++i) {
        out += (i ? ", " : "") + trojanJson(table.trojan[i]);
    }
    // The object ends with a newline, as dumpDatabase's does.
    return out + "], \"exceptions\": " + jsonStrings(exceptions) + "}\n";
}

}  // namespace velmora::dbtool
