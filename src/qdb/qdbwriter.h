// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes a whole database file: the hidden entries and then the items, each group in
// descending key order, with the password block and the section cipher when a password is
// given and with compressed items on request.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

struct QdbContent {
    std::vector<std::pair<std::string, std::string>> hidden;  // key, stored bytes
    std::vector<std::pair<std::string, std::string>> items;   // key, item bytes
};

// The file's bytes. Item keys compare with case when the hidden entry "QDBCaseSensitive" is
// the single byte 01. Throws EQDBIndexError "Duplicate keys are not allowed" on a repeated
// key, std::invalid_argument on a key over 255 characters or holding a NUL, and
// std::length_error when a section would not fit in 2 GiB.
std::string qdbWriteDatabase(const QdbContent& content, const std::string& password, bool compress);

// The stored bytes of a field definition: the type code, ".", the name and a NUL.
std::string qdbFieldDefinition(uint8_t type, const std::string& name);
// One field record of an item: the 4-byte length and the value bytes.
std::string qdbFieldRecord(const std::string& value);

}  // namespace velmora
