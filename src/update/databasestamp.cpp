// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/databasestamp.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "database/trojanloader.h"
#include "platform/limits.h"
#include "qdb/dbpassword.h"
#include "qdb/qdbitem.h"
#include "update/filehash.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Splits off the text before the first dot and advances past it. "1.2" yields "1" and leaves "2";
// "1." yields "1" and leaves nothing.
std::string_view nextPart(std::string_view& text) {
    const size_t dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    return part;
}

}  // namespace

// Missing parts count as "0", so "1.2" equals "1.2.0". All-digit parts lose their leading zeros
// and the longer one is greater, so "1.10" is after "1.9". Any other pair is compared byte by
// byte: "1.a" is before "1.b".
int compareVersions(std::string_view a, std::string_view b) {
    while (!a.empty() || !b.empty()) {
        std::string_view x = nextPart(a);
        std::string_view y = nextPart(b);
        if (x.empty()) x = "0";
        if (y.empty()) y = "0";
        if (allDigits(x) && allDigits(y)) {
            while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
            while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
        }
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool isNewer(const DatabaseStamp& candidate, const DatabaseStamp& installed) {
    const int order = compareVersions(candidate.version, installed.version);
    // With equal versions, the later modified text wins. The comparison is of text, which matches
    // time order for the "%Y-%m-%dT%H:%M:%S" form.
    return order > 0 || (order == 0 && candidate.modified > installed.modified);
}

std::string stampText(const DatabaseStamp& stamp) {
    // With that form, the first ten characters are the date "YYYY-MM-DD".
    return "v" + stamp.version + ", dated " + stamp.modified.substr(0, 10);
}

std::string trojanCountText(size_t count) {
    return std::to_string(count) + (count == 1 ? " trojan" : " trojans");
}

std::string trustedCommentFor(const PackageFacts& facts) {
    // The words this writes, "name=value" separated by single spaces, are the ones
    // parseTrustedComment reads back.
    return "velmora-db version=" + facts.stamp.version + " modified=" + facts.stamp.modified +
           " trojans=" + std::to_string(facts.stamp.trojans) +
           " size=" + std::to_string(facts.size) + " sha256=" + facts.sha256;
}

std::optional<PackageFacts> parseTrustedComment(std::string_view comment, std::string& error) {
    PackageFacts facts;
    bool version = false, modified = false, trojans = false, size = false;
    size_t start = 0;
    while (start < comment.size()) {
        size_t end = comment.find(' ', start);
        if (end == std::string_view::npos) end = comment.size();
        const std::string_view word = comment.substr(start, end - start);
        start = end + 1;
        const size_t equals = word.find('=');
        // Words without '=', such as the leading "velmora-db", are skipped. Unknown names are
        // ignored, and a repeated name keeps its last value.
        if (equals == std::string_view::npos) continue;
        const std::string_view name = word.substr(0, equals);
        const std::string value(word.substr(equals + 1));
        if (name == "version" && !value.empty()) {
            facts.stamp.version = value;
            version = true;
        } else if (name == "modified") {
            facts.stamp.modified = value;
            modified = true;
        } else if ((name == "trojans" || name == "size") && allDigits(value) && value.size() < 19) {
            const uint64_t number = std::strtoull(value.c_str(), nullptr, 10);
            if (name == "size") {
                facts.size = number;
                size = true;
            } else {
                facts.stamp.trojans = number;
                trojans = true;
            }
        } else if (name == "sha256" && value.size() == 64 &&
                   value.find_first_not_of("0123456789abcdef") == std::string::npos) {
            facts.sha256 = value;
        }
    }
    // version must be non-empty, while modified need only be present, even with an empty value.
    if (!version || !modified || !trojans || !size || facts.sha256.empty()) {
        error =
            "its signed comment does not name the version, date, trojans, size and SHA-256 "
            "of the database";
        return std::nullopt;
    }
    return facts;
}

namespace {

// Opens a database file for reading only, with no working files on disk.
void openReadOnly(TQDBItem& db, const fs::path& file) {
    // The environment variable, when set, replaces the default password.
    const char* password = std::getenv("VELMORA_DB_PASSWORD");
    db.setReadOnly(true);
    db.setCacheSize(0);
    db.setCacheFrequency(0);
    db.setDateTimeFormatStr("%Y-%m-%dT%H:%M:%S");
    db.setPassword(password ? password : kDefaultDatabasePassword);
    db.setFileName(file.string());
}

}  // namespace

std::optional<DatabaseStamp> inspectDatabase(const fs::path& file, std::string& error) {
    std::vector<std::string> problems;
    try {
        // No temporary folder: the working files are kept in memory.
        TQDBItem db(fs::path("/nonexistent"));
        openReadOnly(db, file);
        ttrojans table;
        std::vector<std::string> exceptions;
        TrojanLoadHooks hooks;
        // A line of the loader is a definition it had to leave out or change: a database
        // published as it is must not need one.
        hooks.log = [&problems](const std::string& line) { problems.push_back(line); };
        // The loader is given fixed folder names.
        loadTrojanTable(db, "C:\\Windows\\System32", "C:\\Windows", table, exceptions, hooks);
        db.setFileName("");
        if (!problems.empty()) {
            error = problems.front();
            return std::nullopt;
        }
        if (table.version.empty()) {
            error = "its header names no version";
            return std::nullopt;
        }
        // The trojan count is the number of definitions actually loaded.
        return DatabaseStamp{table.version, table.modified, table.trojan.size()};
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "it could not be read";
    }
    return std::nullopt;
}

std::optional<DatabaseStamp> readDatabaseStamp(const fs::path& file, std::string& error) {
    try {
        TQDBItem db(fs::path("/nonexistent"));
        openReadOnly(db, file);
        db.ReadFieldDefinitions();
        db.FirstItem();
        // A field's text ends at its first NUL byte.
        auto text = [&db](const char* name) {
            const std::string value = db.FieldAsText(db.FieldIndex(name));
            return value.substr(0, value.find('\0'));
        };
        DatabaseStamp stamp{
            text("version"), text("modified"),
            std::min<size_t>(static_cast<size_t>(std::max(db.Count() - 1, 0)), kMaxTrojans)};
        db.setFileName("");
        if (stamp.version.empty()) {
            error = "its header names no version";
            return std::nullopt;
        }
        return stamp;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "it could not be read";
    }
    return std::nullopt;
}

std::optional<std::string> fileSha256(const fs::path& file) {
    const auto digest = hashFile(file, EVP_sha256());
    if (!digest) return std::nullopt;
    std::string text;
    char digits[3];
    for (const unsigned char byte : *digest) {
        // Two lowercase hex digits per byte: a 32-byte SHA-256 digest gives the 64 characters that
        // parseTrustedComment accepts. digits holds the two digits and the NUL.
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

}  // namespace velmora
