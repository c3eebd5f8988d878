// SPDX-License-Identifier: GPL-3.0-or-later
#include "dbsource.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "dbvalues.h"
#include "qdb/qdbformat.h"

namespace velmora::dbtool {

namespace {

// The hidden entry whose value marks a case-sensitive database; build and friendlyHeader take the
// flag as set only when the value is exactly the single byte 1.
constexpr std::string_view kCaseKey = "QDBCaseSensitive";
constexpr std::string_view kCrLf = "\r\n";
// appendHex splits bytes into lines of this many: 70 bytes give lines of 32, 32 and 6.
constexpr size_t kHexPerLine = 32;

struct Field {
    std::string name;
    uint8_t type;
};

// Strips spaces and tabs at both ends and also a trailing \r, so a source with CRLF line ends
// reads like one with LF; a leading \r stays.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Zero-pads the index to at least three digits, or to the digit count of `count` if that is more:
// index 7 of 12 gives "QF.007", index 7 of 1500 gives "QF.0007". Since index is below count, its
// digits never exceed the width.
std::string fieldKey(size_t index, size_t count) {
    std::string digits = std::to_string(index);
    size_t width = std::max<size_t>(3, std::to_string(count).size());
    return "QF." + std::string(width - digits.size(), '0') + digits;
}

// The field list that the definitions among `hidden` give, in definition-key order.
std::vector<Field> fieldsOf(const std::vector<std::pair<std::string, std::string>>& hidden) {
    // Only keys starting with "QF." count as definitions; the pointers refer into `hidden`, which
    // must outlive this loop. Keys are compared without regard to case.
    std::vector<const std::pair<std::string, std::string>*> defs;
    for (const auto& entry : hidden) {
        if (entry.first.rfind("QF.", 0) == 0) defs.push_back(&entry);
    }
    std::sort(defs.begin(), defs.end(),
              [](auto* a, auto* b) { return qdbCompareKeys(a->first, b->first, false) < 0; });
    std::vector<Field> fields;
    for (auto* def : defs) {
        // The definition text ends at its first NUL, and its first '.' must be at index 1. The
        // type is the first byte and the name runs from index 2 to the next '.' or the end:
        // "X.Title.extra" gives type 'X' and name "Title".
        std::string text = def->second.substr(0, def->second.find('\0'));
        if (text.find('.') != 1)
            throw SourceError("field definition " + def->first + ": problem with fields");
        std::string name = text.substr(2);
        // When no further '.' follows, find gives npos and the min keeps the whole name.
        name.resize(std::min(name.size(), name.find('.')));
        fields.push_back({name, static_cast<uint8_t>(text[0])});
    }
    return fields;
}

// Reads the source line by line as a section state machine, gathering hidden entries, declared
// fields and items, then build turns them into QdbContent. State is never reset, so each Compiler
// serves one run.
class Compiler {
  public:
    QdbContent run(std::string_view source) {
        size_t start = 0;
        // `<=` lets the text after the last newline, even when empty, pass as a final line; an
        // empty source is one empty line. lineNumber_ therefore counts from 1.
        while (start <= source.size()) {
            size_t end = source.find('\n', start);
            if (end == std::string_view::npos) end = source.size();
            ++lineNumber_;
            line(trim(source.substr(start, end - start)));
            start = end + 1;
        }
        // Only a header otherwise stores the item being read, so the last one is stored here.
        finishItem();
        return build();
    }

  private:
    // The lines one item gives one field, with where they stand for the messages.
    struct FieldLines {
        std::string name;  // as first written
        std::vector<std::string> text;
        // Holds the line number of each entry of `text`, in the same order, for messages.
        std::vector<size_t> textLines;
        std::optional<std::string> hex;
        // Line of the first :hex line; later ones only append bytes.
        size_t hexLine = 0;
    };
    struct Item {
        std::string key;
        size_t line;
        // By name with A-Z folded: field names ignore case, so "Name" and "name" are one.
        std::map<std::string, FieldLines> fields;
        // Raw record bytes from !bytes lines; itemBytes rejects an item that has these and also
        // field lines.
        std::optional<std::string> bytes;
    };
    enum class Section { None, Database, Fields, Hidden, Item };

    // A line of 0 means the line being read.
    [[noreturn]] void fail(const std::string& what, size_t line = 0) const {
        throw SourceError("line " + std::to_string(line ? line : lineNumber_) + ": " + what);
    }
    std::string unescape(std::string_view text) const {
        std::optional<std::string> out = unescapeText(text);
        if (!out) fail("bad escape in \"" + std::string(text) + "\"");
        return *out;
    }
    std::string hexBytes(std::string_view text) const {
        std::optional<std::string> out = fromHex(text);
        if (!out) fail("bad hexadecimal bytes");
        return *out;
    }

    void line(std::string_view text) {
        // Value may be empty after trimming; only the name/value split is required.
        if (text.empty() || text[0] == '#' || text[0] == ';') return;
        if (text.front() == '[' && text.back() == ']')
            return header(text.substr(1, text.size() - 2));
        size_t eq = text.find('=');
        if (eq == std::string_view::npos) fail("expected NAME = VALUE");
        std::string_view name = trim(text.substr(0, eq));
        std::string_view value = trim(text.substr(eq + 1));
        switch (section_) {
            case Section::None:
                // fail never returns, so this case cannot fall into the next.
                fail("a line outside any section");
            case Section::Database:
                return databaseLine(name, value);
            case Section::Fields:
                return fieldLine(name, value);
            case Section::Hidden:
                return hiddenLine(name, value);
            case Section::Item:
                return itemLine(name, value);
        }
    }

    void header(std::string_view inner) {
        // The pending item is stored before any header, so an item ends at the next section of
        // whatever kind.
        finishItem();
        if (inner == "database") {
            section_ = Section::Database;
        } else if (inner == "fields") {
            section_ = Section::Fields;
        } else if (inner.rfind("hidden", 0) == 0 && (inner.size() == 6 || inner[6] == ' ')) {
            section_ = Section::Hidden;
            // A bare [hidden] gives an empty key; the min keeps substr in range. The entry is
            // added at once with no bytes, so a section with no lines still gives an entry, and
            // hiddenSlot_ then points at it for the lines that follow.
            hiddenKey_ = unescape(inner.substr(std::min<size_t>(7, inner.size())));
            addHidden(hiddenKey_, std::string());
        } else if (inner.rfind("item", 0) == 0 && (inner.size() == 4 || inner[4] == ' ')) {
            section_ = Section::Item;
            item_ = Item{};
            // As with [hidden], a bare [item] gives an empty key.
            item_->key = unescape(inner.substr(std::min<size_t>(5, inner.size())));
            item_->line = lineNumber_;
        } else {
            fail("unknown section [" + std::string(inner) + "]");
        }
    }

    void databaseLine(std::string_view name, std::string_view value) {
        if (name != "case-sensitive") fail("unknown setting " + std::string(name));
        if (value != "yes" && value != "no") fail("case-sensitive is yes or no");
        // "no" adds nothing; a second "yes" fails in addHidden as a duplicate key.
        if (value == "yes") addHidden(std::string(kCaseKey), std::string(1, '\1'));
    }

    void fieldLine(std::string_view name, std::string_view value) {
        std::optional<uint8_t> type = typeFromName(value);
        if (!type) fail("unknown field type " + std::string(value));
        std::string fieldName = unescape(name);
        if (fieldName.find('.') != std::string::npos) fail("a field name holds no \".\"");
        // Declaration order fixes each field's index and so its QF. key.
        declared_.push_back({fieldName, *type});
    }

    void hiddenLine(std::string_view name, std::string_view value) {
        std::string& bytes = hidden_[hiddenSlot_].second;
        if (name == "text") {
            // Each text line adds its bytes plus a NUL, and hex lines add raw bytes, in line
            // order: text lines "a" and "b" give "a\0b\0".
            bytes += unescape(value) + '\0';
        } else if (name == "hex") {
            bytes += hexBytes(value);
        } else {
            fail("a hidden entry takes text = or hex = lines");
        }
    }

    void itemLine(std::string_view name, std::string_view value) {
        if (name == "!bytes") {
            // Several !bytes lines join into one record.
            if (!item_->bytes) item_->bytes.emplace();
            *item_->bytes += hexBytes(value);
        } else if (name.size() > 4 && name.substr(name.size() - 4) == ":hex") {
            FieldLines& field = fieldLines(unescape(name.substr(0, name.size() - 4)));
            if (!field.hex) {
                field.hex.emplace();
                field.hexLine = lineNumber_;
            }
            *field.hex += hexBytes(value);
        } else {
            FieldLines& field = fieldLines(unescape(name));
            field.text.push_back(unescape(value));
            field.textLines.push_back(lineNumber_);
        }
    }

    FieldLines& fieldLines(const std::string& name) {
        // Only ASCII A-Z is folded. The first spelling seen is kept for messages and for matching
        // against declared fields.
        std::string folded = name;
        for (char& c : folded) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        FieldLines& field = item_->fields[folded];
        if (field.name.empty()) field.name = name;
        return field;
    }

    void addHidden(const std::string& key, std::string bytes) {
        for (const auto& entry : hidden_) {
            // Keys clash ignoring case even in a case-sensitive database.
            if (qdbKeysEqualIgnoreCase(entry.first, key))
                fail("hidden key " + key + " given twice");
        }
        hiddenSlot_ = hidden_.size();
        hidden_.emplace_back(key, std::move(bytes));
    }

    void finishItem() {
        if (item_) {
            // A too-long key is reported at the item's header line, not the current one.
            if (item_->key.size() > kQdbMaxKeyLength) fail("key over 255 characters", item_->line);
            items_.push_back(std::move(*item_));
        }
        item_.reset();
    }

    std::string itemBytes(const Item& item, const std::vector<Field>& fields) const {
        if (item.bytes) {
            if (!item.fields.empty()) fail("!bytes stands alone", item.line);
            return *item.bytes;
        }
        // Fields the item does not name keep an empty value and still get a record.
        std::vector<std::string> values(fields.size());
        // The map runs in folded-name order, so with several faults in one item the one reported
        // follows that order, not source order.
        for (const auto& [folded, field] : item.fields) {
            const size_t first = field.hex ? field.hexLine : field.textLines.front();
            size_t i = 0;
            while (i < fields.size() && !qdbKeysEqualIgnoreCase(fields[i].name, field.name)) ++i;
            if (i == fields.size()) fail("no field named " + field.name, first);
            if (field.hex) {
                if (!field.text.empty()) {
                    fail("field " + field.name + " given twice", field.textLines.front());
                }
                values[i] = *field.hex;
                continue;
            }
            // Several text lines are allowed only for string types and join with CRLF: "Notes = a"
            // then "Notes = b" give "a\r\nb".
            if (field.text.size() > 1 && !isStringType(fields[i].type)) {
                fail("field " + field.name + " takes one line", field.textLines[1]);
            }
            std::string joined;
            for (size_t l = 0; l < field.text.size(); ++l) {
                joined += (l ? "\r\n" : "") + field.text[l];
            }
            std::optional<std::string> bytes = valueFromText(fields[i].type, joined);
            if (!bytes) fail("\"" + joined + "\" is no " + typeName(fields[i].type), first);
            values[i] = *bytes;
        }
        std::string out;
        // One record per declared field, in field order, whatever order the lines came in.
        for (const std::string& value : values) out += qdbFieldRecord(value);
        return out;
    }

    QdbContent build() {
        for (size_t i = 0; i < declared_.size(); ++i) {
            // Definitions go in after all [hidden] sections and through addHidden, so a
            // hand-written [hidden QF.000] clashing with one fails.
            addHidden(fieldKey(i, declared_.size()),
                      qdbFieldDefinition(declared_[i].type, declared_[i].name));
        }
        QdbContent content;
        content.hidden = hidden_;
        // Fields are reparsed from every QF. entry, so hand-written definitions count as fields
        // too, and the case flag likewise may come from a [hidden] section.
        std::vector<Field> fields = fieldsOf(hidden_);
        const bool caseSensitive = std::any_of(hidden_.begin(), hidden_.end(), [](const auto& h) {
            return h.first == kCaseKey && h.second == std::string(1, '\1');
        });
        std::vector<const Item*> order;
        for (const Item& item : items_) order.push_back(&item);
        // The stable sort keeps equal keys in source order, so the message names the earlier
        // item's line.
        std::stable_sort(order.begin(), order.end(), [&](const Item* a, const Item* b) {
            return qdbCompareKeys(a->key, b->key, caseSensitive) < 0;
        });
        for (size_t i = 1; i < order.size(); ++i) {
            if (qdbCompareKeys(order[i - 1]->key, order[i]->key, caseSensitive) == 0) {
                fail("item key " + order[i]->key + " given twice (first on line " +
                         std::to_string(order[i - 1]->line) + ")",
                     order[i]->line);
            }
        }
        // Items keep source order; the sorted copy serves only the duplicate check.
        for (const Item& item : items_)
            content.items.emplace_back(item.key, itemBytes(item, fields));
        return content;
    }

    size_t lineNumber_ = 0;
    Section section_ = Section::None;
    std::string hiddenKey_;
    // Index in hidden_ of the entry that hidden lines append to; addHidden updates it.
    size_t hiddenSlot_ = 0;
    std::vector<std::pair<std::string, std::string>> hidden_;
    std::vector<Field> declared_;
    std::optional<Item> item_;
    std::vector<Item> items_;
};

void appendHex(std::string& out, const std::string& name, const std::string& bytes) {
    // Empty bytes give no lines at all.
    for (size_t at = 0; at < bytes.size(); at += kHexPerLine) {
        out += name + " = " + toHex(std::string_view(bytes).substr(at, kHexPerLine)) + "\n";
    }
}

// Hidden entries exactly as [database] and [fields] would write them, or nullopt.
std::optional<std::string> friendlyHeader(
    TQDBItem& db, const std::vector<std::pair<std::string, std::string>>& hidden) {
    // The hidden set that compiling the [database] and [fields] text would yield.
    std::vector<std::pair<std::string, std::string>> expected;
    std::string text = "[database]\ncase-sensitive = ";
    text += db.CaseSensitive() ? "yes\n" : "no\n";
    if (db.CaseSensitive()) expected.emplace_back(std::string(kCaseKey), std::string(1, '\1'));
    text += "\n[fields]\n";
    for (int i = 0; i < db.FieldCount(); ++i) {
        auto type = static_cast<uint8_t>(db.FieldType(i));
        const std::string& name = db.FieldName(i);
        expected.emplace_back(
            fieldKey(static_cast<size_t>(i), static_cast<size_t>(db.FieldCount())),
            qdbFieldDefinition(type, name));
        text += escapeText(name, EscapeFor::Name) + " = " + typeName(type) + "\n";
    }
    // Both lists are sorted by exact key, so the comparison ignores entry order, but any extra
    // entry, different bytes or different key case falls back to the generic form.
    auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::sort(expected.begin(), expected.end(), byKey);
    auto actual = hidden;
    std::sort(actual.begin(), actual.end(), byKey);
    if (actual != expected) return std::nullopt;
    return text;
}

std::string genericHeader(const std::vector<std::pair<std::string, std::string>>& hidden) {
    std::string out;
    for (const auto& [key, bytes] : hidden) {
        out += "[hidden " + escapeText(key, EscapeFor::Key) + "]\n";
        size_t nul = bytes.find('\0');
        // Bytes with exactly one NUL, at the end, become a text line: "ab\0" gives "text = ab",
        // while "a\0b\0" goes to hex. An entry with no bytes writes no line and compiles back to
        // an empty entry.
        if (!bytes.empty() && nul == bytes.size() - 1) {
            out += "text = " + escapeText(bytes.substr(0, nul), EscapeFor::Value) + "\n";
        } else {
            appendHex(out, "hex", bytes);
        }
        out += "\n";
    }
    return out;
}

// FieldIndex returns an earlier index for a repeated name; one such name sends every item to
// !bytes, since its field lines would be ambiguous.
bool uniqueNames(const TQDBItem& db) {
    for (int i = 0; i < db.FieldCount(); ++i) {
        if (db.FieldIndex(db.FieldName(i)) != i) return false;
    }
    return true;
}

// The item's field lines, or nullopt when its bytes are not exactly one record per field.
std::optional<std::string> fieldLines(const TQDBItem& db, const std::string& bytes) {
    std::string out;
    size_t at = 0;
    for (int i = 0; i < db.FieldCount(); ++i) {
        // `at` never passes bytes.size(), so the subtraction cannot wrap; a short length prefix or
        // body gives nullopt.
        if (bytes.size() - at < 4) return std::nullopt;
        int32_t n = qdbReadInt32(reinterpret_cast<const uint8_t*>(bytes.data() + at));
        at += 4;
        if (n < 0 || bytes.size() - at < static_cast<size_t>(n)) return std::nullopt;
        std::string value = bytes.substr(at, static_cast<size_t>(n));
        at += static_cast<size_t>(n);
        // Empty values write no line, matching compile, which gives unnamed fields an empty value.
        if (value.empty()) continue;
        auto type = static_cast<uint8_t>(db.FieldType(i));
        std::string name = escapeText(db.FieldName(i), EscapeFor::Name);
        std::optional<std::string> text = valueToText(type, value);
        if (!text) {
            // Values with no text form go out as NAME:hex lines.
            appendHex(out, name + ":hex", value);
            continue;
        }
        size_t start = 0;
        while (true) {
            size_t end = text->find(kCrLf, start);
            // For the last piece `end` is npos and substr clamps to the rest. CRLF splits into
            // separate lines, which itemBytes joins back with CRLF.
            std::string_view piece = std::string_view(*text).substr(start, end - start);
            out += name + " = " + escapeText(piece, EscapeFor::Value) + "\n";
            if (end == std::string::npos) break;
            start = end + kCrLf.size();
        }
    }
    // Bytes left after the last field's record mean the item is not plain field records.
    if (at != bytes.size()) return std::nullopt;
    return out;
}

}  // namespace

QdbContent compileSource(std::string_view source) {
    // A fresh Compiler per call, since its state is never reset.
    return Compiler().run(source);
}

std::string decompileDatabase(TQDBItem& db) {
    std::vector<std::pair<std::string, std::string>> hidden;
    for (const auto& [key, length] : db.HiddenEntries()) {
        // The bytes of every hidden entry are read before the header is chosen.
        hidden.emplace_back(key, db.ReadHiddenBytes(key));
    }
    std::string out = "# Velmora database source\n\n";
    std::optional<std::string> friendly = friendlyHeader(db, hidden);
    out += friendly ? *friendly + "\n" : genericHeader(hidden);
    bool named = uniqueNames(db);
    // Items are visited by index through GoToIndex and written in that order.
    for (int i = 0; i < db.Count(); ++i) {
        db.GoToIndex(i);
        std::string bytes;
        db.ReadItem(bytes);
        out += "[item " + escapeText(db.CurrentKey(), EscapeFor::Key) + "]\n";
        std::optional<std::string> lines = named ? fieldLines(db, bytes) : std::nullopt;
        if (lines) {
            out += *lines;
        } else if (bytes.empty()) {
            out += "!bytes =\n";  // no bytes at all, not empty fields
        } else {
            appendHex(out, "!bytes", bytes);
        }
        out += "\n";
    }
    return out;
}

}  // namespace velmora::dbtool
