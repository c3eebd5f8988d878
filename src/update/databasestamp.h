// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What tells one trojan database from another: its version, its date and its size, as the
// database's header says and as a mirror's signed comment announces it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct DatabaseStamp {
    std::string version;   // "3.1.0"
    std::string modified;  // "2024-01-15T00:00:00", so that text order is time order
    size_t trojans = 0;
};

// Compared number by number: 3.1.0 < 3.1.1 < 3.2, 3.1 equals 3.1.0. Negative, 0, positive.
int compareVersions(std::string_view a, std::string_view b);
// A later version, or at an equal version a later date.
bool isNewer(const DatabaseStamp& candidate, const DatabaseStamp& installed);
// "v3.1.0, dated 2024-01-15"
std::string stampText(const DatabaseStamp& stamp);
// "1 trojan", "12 trojans"
std::string trojanCountText(size_t count);

// What the signed comment of a mirror's signature says of its database.
struct PackageFacts {
    DatabaseStamp stamp;
    uint64_t size = 0;
    std::string sha256;  // lower-case hexadecimal
};
std::string trustedCommentFor(const PackageFacts& facts);
std::optional<PackageFacts> parseTrustedComment(std::string_view comment, std::string& error);

// Opens and loads a database with the program's own loader, as a session would, and gives
// its stamp; nullopt with the reason when it does not load cleanly.
std::optional<DatabaseStamp> inspectDatabase(const std::filesystem::path& file, std::string& error);
// Only the header and the number of items: what an installed database is compared by,
// without loading every trojan.
std::optional<DatabaseStamp> readDatabaseStamp(const std::filesystem::path& file,
                                               std::string& error);
// SHA-256 of a file in lower-case hexadecimal; nullopt when it cannot be read.
std::optional<std::string> fileSha256(const std::filesystem::path& file);

}  // namespace velmora
