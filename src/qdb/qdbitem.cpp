// SPDX-License-Identifier: GPL-3.0-or-later
#include "qdb/qdbitem.h"

#include <cmath>
#include <cstring>

#include "platform/localetime.h"
#include "qdb/qdberrors.h"
#include "qdb/qdbformat.h"
#include "qdb/qdbreal.h"

namespace velmora {

void TQDBItem::shareOpenFile(const TQDBItem& from) {
    TQDB::shareOpenFile(from);
    fields_ = from.fields_;
    // The copied fields carry offsets into the other object's stream; clearing them along with the
    // stream leaves every value empty until the next move.
    ClearFields();
    stream_.clear();
    dateTimeFormat_ = from.dateTimeFormat_;
    realFormat_ = from.realFormat_;
}

void TQDBItem::ReadFieldDefinitions() {
    fields_.clear();
    std::vector<std::string> keys;
    ListHiddenKeys(keys, "QF.");
    for (const std::string& key : keys) {
        std::string text = ReadHiddenText(key);
        // A definition text is the type byte, a dot, then the name, which ends at the next dot or
        // at the text's end: type byte 6 followed by ".Title.2" makes the field Title of type 6. A
        // text whose second byte is not a dot, an empty one included, is rejected.
        if (text.find('.') != 1) throw EQDBFieldError(kMsgFieldProblem);
        std::string name = text.substr(2);
        // find gives npos when no dot follows, and min then keeps the whole name.
        name.resize(std::min(name.size(), name.find('.')));
        fields_.push_back({std::move(name), static_cast<uint8_t>(text[0])});
    }
}

int TQDBItem::FieldIndex(const std::string& name) const {
    for (size_t i = 0; i < fields_.size(); ++i) {
        // A linear scan with ASCII letters folded; if names repeat, the first match wins.
        if (qdbKeysEqualIgnoreCase(fields_[i].name, name)) return static_cast<int>(i);
    }
    return -1;
}

const std::string& TQDBItem::FieldName(int position) const {
    if (position < 0 || position >= FieldCount()) throw EListIndexError(position);
    return fields_[static_cast<size_t>(position)].name;
}

int TQDBItem::FieldType(int position) const {
    if (position < 0) throw EListIndexError(position);
    // A position past the end is reported as an integer rather than as an error; only a negative
    // position throws.
    if (position >= FieldCount()) return kQdbInteger;
    return fields_[static_cast<size_t>(position)].type;
}

std::string_view TQDBItem::FieldStream(int position) const {
    if (position < 0 || position >= FieldCount()) throw EQDBFieldError(kMsgNoSuchField);
    const TFieldInfo& field = fields_[static_cast<size_t>(position)];
    // A field with no value in the current item has offset and length 0, which gives an empty
    // view.
    return std::string_view(stream_).substr(field.offset, field.length);
}

std::string_view TQDBItem::typedValue(int position, uint8_t code) const {
    if (position < 0 || position >= FieldCount()) throw EQDBFieldError(kMsgNoSuchField);
    // The stored code must match exactly, so asking a string field for an integer raises a field
    // error.
    if (FieldType(position) != code) throw EQDBFieldError(kMsgFieldProblem);
    return FieldStream(position);
}

int32_t TQDBItem::FieldAsInteger(int position) const {
    const std::string_view v = typedValue(position, kQdbInteger);
    // Any length other than 4, an absent value included, reads as 0.
    return v.size() == 4 ? qdbReadInt32(reinterpret_cast<const uint8_t*>(v.data())) : 0;
}

long double TQDBItem::FieldAsReal(int position) const {
    const std::string_view v = typedValue(position, kQdbReal);
    if (v.size() != 10) return 0;
    QdbExtended bytes{};
    std::memcpy(bytes.data(), v.data(), bytes.size());
    return qdbDecodeExtended(bytes);
}

bool TQDBItem::FieldAsBoolean(int position) const {
    const std::string_view v = typedValue(position, kQdbBoolean);
    // True only for a single non-zero byte.
    return v.size() == 1 && v[0] != 0;
}

double TQDBItem::storedDouble(int position, uint8_t code) const {
    const std::string_view v = typedValue(position, code);
    double value = 0;
    // The value is eight bytes in the host's double layout; any other length gives 0.
    if (v.size() == sizeof value) std::memcpy(&value, v.data(), sizeof value);
    return value;
}

double TQDBItem::FieldAsDateTime(int position) const {
    return storedDouble(position, kQdbDateTime);
}

double TQDBItem::FieldAsDate(int position) const {
    // Keeps the day part: 45000.75 gives 45000.
    return std::trunc(storedDouble(position, kQdbDate));
}

double TQDBItem::FieldAsTime(int position) const {
    double value = storedDouble(position, kQdbTime);
    // Keeps the fraction of the day: 45000.75 gives 0.75.
    return value - std::trunc(value);
}

std::string TQDBItem::FieldAsString(int position) const {
    const std::string_view v = typedValue(position, kQdbString);
    // The value is cut at its first zero byte, or kept whole if it has none.
    return std::string(v.substr(0, v.find('\0')));
}

std::string TQDBItem::FieldAsString2(int position) const {
    const std::string_view v = typedValue(position, kQdbString2);
    return std::string(v.substr(0, v.find('\0')));
}

std::string TQDBItem::formatDate(double value, int position) const {
    std::optional<std::string> text = platform::formatOleDate(value, dateTimeFormat_);
    if (!text) throw EQDBConvertError(qdbFormat(kMsgNotValidValue, FieldAsString(position)));
    return *text;
}

std::string TQDBItem::formatReal(long double value) const {
    const std::string& f = realFormat_;
    // Fixed only for "0", or "0." followed by zeros only. "0.00" has size 4 and so gives 2
    // decimals, while "#.00" falls back to the general format.
    bool fixed =
        !f.empty() && f[0] == '0' &&
        (f.size() == 1 || (f[1] == '.' && f.find_first_not_of('0', 2) == std::string::npos));
    if (!fixed) return qdbFormatGeneral(value);
    return qdbFormatFixed(value, f.size() == 1 ? 0 : static_cast<int>(f.size()) - 2);
}

std::string TQDBItem::FieldAsText(int position) const {
    // The top bit of the code is masked off here, and unknown codes give "N/A".
    switch (FieldType(position) & 0x7F) {
        case kQdbInteger:
            return std::to_string(FieldAsInteger(position));
        case kQdbReal:
            return formatReal(FieldAsReal(position));
        case kQdbBoolean:
            return FieldAsBoolean(position) ? "TRUE" : "FALSE";
        case kQdbDateTime:
            return formatDate(FieldAsDateTime(position), position);
        case kQdbString:
            return FieldAsString(position);
        case kQdbString2:
            return FieldAsString2(position);
        case kQdbDate:
            return formatDate(FieldAsDate(position), position);
        case kQdbTime:
            return formatDate(FieldAsTime(position), position);
        default:
            return "N/A";
    }
}

void TQDBItem::ClearFields() {
    for (TFieldInfo& field : fields_) field.offset = field.length = 0;
}

void TQDBItem::FetchFields() {
    // An empty database reads nothing and keeps the current values.
    if (Count() == 0) return;
    ReadItem(next_);
    // The offsets are cleared and the buffers swapped only after ReadItem has returned.
    ClearFields();
    stream_.swap(next_);
    size_t at = 0;
    for (TFieldInfo& field : fields_) {
        // Fields are taken in definition order, each as a 4-byte little-endian length followed by
        // that many bytes, and bytes after the last field are ignored. A truncated item throws,
        // with the remaining fields left empty. Example: 4,0,0,0, four value bytes, then 0,0,0,0
        // give the first field offset 4 and length 4, and the second field no value.
        if (stream_.size() - at < 4) throw EStreamReadError();
        int32_t n = qdbReadInt32(reinterpret_cast<const uint8_t*>(stream_.data() + at));
        at += 4;
        // A length of 0 or below marks a missing value with no bytes following it.
        if (n <= 0) continue;
        if (stream_.size() - at < static_cast<size_t>(n)) throw EStreamReadError();
        field.offset = at;
        field.length = static_cast<size_t>(n);
        at += static_cast<size_t>(n);
    }
}

void TQDBItem::FirstItem() {
    if (!IsOpen()) return;
    TQDB::FirstItem();
    // Splits the item the move landed on; RefreshItem does the same without moving.
    FetchFields();
}

void TQDBItem::LastItem() {
    if (!IsOpen()) return;
    TQDB::LastItem();
    FetchFields();
}

void TQDBItem::NextItem() {
    if (!IsOpen()) return;
    TQDB::NextItem();
    FetchFields();
}

void TQDBItem::PrevItem() {
    if (!IsOpen()) return;
    TQDB::PrevItem();
    FetchFields();
}

void TQDBItem::RefreshItem() {
    if (!IsOpen()) return;
    FetchFields();
}

}  // namespace velmora
