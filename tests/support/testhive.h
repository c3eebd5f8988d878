// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Registry hive files for tests: an empty hive written from the public description of the
// format (a base block, one bin holding the root key and its security record), then filled
// through libhivex as a Windows tool would fill it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::test {

// The bytes of an empty hive whose root key is named `rootName`.
std::string emptyHive(std::string_view rootName = "ROOT");
void writeEmptyHive(const std::filesystem::path& file);

// Value data as a hive stores it: text in UTF-16LE with its NUL(s), a DWORD in four bytes.
std::string hiveText(std::string_view ansi);
std::string hiveMultiText(const std::vector<std::string>& elements);
std::string hiveDword(uint32_t value);

// Raises the first sequence number of the hive's header, as Windows does before it writes the
// hive, without the second that follows the write (the checksum is made to fit).
void markHiveUnfinished(const std::filesystem::path& hive);

// Edits of a hive file through hivex; a key path is "A\B\C" below the hive's root and is made
// when missing. Each call opens, changes and commits the file; a failure fails the test.
void setHiveValue(const std::filesystem::path& hive, std::string_view key, std::string_view name,
                  uint32_t type, std::string_view data);
void addHiveKey(const std::filesystem::path& hive, std::string_view key);

// A value's type and bytes as hivex reads them; nullopt when the key or value is missing.
struct HiveValue {
    uint32_t type = 0;
    std::string data;
    bool operator==(const HiveValue&) const = default;
};
std::optional<HiveValue> hiveValue(const std::filesystem::path& hive, std::string_view key,
                                   std::string_view name);
bool hiveKeyExists(const std::filesystem::path& hive, std::string_view key);

}  // namespace velmora::test
