// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TQDBItem: TQDB whose items are divided into named, typed fields. The fields are defined
// by the file's "QF." hidden entries; after every move the current item is split into one
// value per field.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qdb/qdb.h"

namespace velmora {

// Field type codes.
enum QdbFieldType : uint8_t {
    kQdbInteger = 1,
    kQdbReal = 3,
    kQdbBoolean = 4,
    kQdbDateTime = 5,
    kQdbString = 6,
    kQdbString2 = 7,
    kQdbDate = 11,
    kQdbTime = 12,
};

class TQDBItem : public TQDB {
  public:
    using TQDB::TQDB;

    // "c" (the default): the locale's short date, plus its long time when the time of day is
    // not midnight. Anything else is an strftime pattern.
    void setDateTimeFormatStr(std::string format) { dateTimeFormat_ = std::move(format); }
    const std::string& DateTimeFormatStr() const { return dateTimeFormat_; }
    // Empty (the default): general format with 15 significant digits. "0", "0.0", "0.00"...:
    // fixed with as many decimals. Any other text counts as empty.
    void setRealFormatStr(std::string format) { realFormat_ = std::move(format); }
    const std::string& RealFormatStr() const { return realFormat_; }

    // A second reader of what `from` has open, with its fields and formats; no item is
    // read yet.
    void shareOpenFile(const TQDBItem& from);

    // Builds the field list from the open file's definitions; run once after each open.
    void ReadFieldDefinitions();
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    // Position of the first field whose name equals `name` ignoring case, or -1.
    int FieldIndex(const std::string& name) const;
    const std::string& FieldName(int position) const;
    // The type code; 1 for a position at or past the end.
    int FieldType(int position) const;
    // The value bytes of a field; valid until the next move.
    std::string_view FieldStream(int position) const;

    std::string FieldAsText(int position) const;
    int32_t FieldAsInteger(int position) const;
    long double FieldAsReal(int position) const;
    bool FieldAsBoolean(int position) const;
    double FieldAsDateTime(int position) const;
    std::string FieldAsString(int position) const;
    std::string FieldAsString2(int position) const;
    double FieldAsDate(int position) const;
    double FieldAsTime(int position) const;

    void ClearFields();
    // Splits the current item's bytes into the field values.
    void FetchFields();

    // Moves: with an open file, the move and then FetchFields; otherwise nothing.
    void FirstItem() override;
    void LastItem() override;
    void NextItem() override;
    void PrevItem() override;
    void RefreshItem() override;

  private:
    struct TFieldInfo {
        std::string name;
        uint8_t type = 0;
        size_t offset = 0;  // the value's place in stream_
        size_t length = 0;
    };
    std::string_view typedValue(int position, uint8_t code) const;
    double storedDouble(int position, uint8_t code) const;
    std::string formatDate(double value, int position) const;
    std::string formatReal(long double value) const;

    std::vector<TFieldInfo> fields_;
    // The current item's bytes, which the fields point into, and the buffer the next read
    // fills: a failed read leaves the current values alone, and neither is allocated anew
    // for every item.
    std::string stream_;
    std::string next_;
    std::string dateTimeFormat_ = "c";
    std::string realFormat_;
};

}  // namespace velmora
