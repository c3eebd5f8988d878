// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/testdatabase.h"

#include <cstdio>
#include <stdexcept>

#include <unistd.h>

#include "platform/textlines.h"
#include "qdb/qdbitem.h"
#include "qdb/qdbwriter.h"
#include "scan/fingerprint.h"
#include "support/testprefix.h"

namespace velmora::test {

namespace {

std::string stringValue(const std::string& text) {
    // A non-empty string is stored with a terminating NUL, "abc" as four bytes; an empty one as no
    // bytes at all.
    return text.empty() ? std::string() : text + std::string(1, '\0');
}

// The order item() values follow; the field at index i is defined under "QF." and 10 + i, from
// "QF.10" to "QF.17".
const char* const kFields[] = {"name",    "description",  "created",  "modified",
                               "version", "fingerprints", "cleaners", "exceptions"};

std::string item(const std::vector<std::string>& values) {
    std::string bytes;
    for (const std::string& value : values) bytes += qdbFieldRecord(stringValue(value));
    return bytes;
}

}  // namespace

std::string trojanDatabase(const std::vector<TestTrojan>& trojans, const std::string& version,
                           const std::string& password, bool compress) {
    QdbContent content;
    for (size_t i = 0; i < std::size(kFields); ++i) {
        content.hidden.emplace_back("QF." + std::to_string(10 + i),
                                    qdbFieldDefinition(kQdbString, kFields[i]));
    }
    // The header item carries only the two dates and, in the fifth field, the database version.
    content.items.emplace_back("0000",
                               item({"", "", "2001-01-01", "2002-02-02", version, "", "", ""}));
    for (size_t i = 0; i < trojans.size(); ++i) {
        const TestTrojan& t = trojans[i];
        // Trojan items are keyed "T10000", "T10001" and so on in the given order; list fields are
        // joined into one text.
        content.items.emplace_back(
            "T" + std::to_string(10000 + i),
            item({t.name, t.description, t.created, t.modified, "",
                  platform::joinLines(t.fingerprints), platform::joinLines(t.cleaners),
                  platform::joinLines(t.exceptions)}));
    }
    return qdbWriteDatabase(content, password, compress);
}

void writeTrojanDatabase(const std::filesystem::path& file, const std::vector<TestTrojan>& trojans,
                         const std::string& password) {
    writeHostFile(file, trojanDatabase(trojans, "3.1.0", password));
}

std::string fingerprintOf(std::string content) {
    // Only the first kFingerprintBytes bytes count; a NUL follows them in the buffer, while the
    // length passed excludes it.
    content.resize(std::min(content.size(), kFingerprintBytes));
    std::string buffer = content + std::string(1, '\0');
    auto result = fingerprintOfHead(buffer.data(), content.size());
    if (!result) throw std::runtime_error("no fingerprint of an empty file");
    return *result;
}

}  // namespace velmora::test

namespace velmora::test {

std::filesystem::path makeUniqueSleeper(const std::filesystem::path& file) {
    std::string program = readHostFile("/bin/sleep");
    static unsigned serial = 0;
    // The process id keeps parallel test processes apart and the static counter keeps calls within
    // one process apart.
    const unsigned mark = static_cast<unsigned>(::getpid()) * 131u + ++serial;
    // Bytes 9 to 15 take 8-bit slices of `mark` shifted 4 bits further each: byte 9 its bits 0-7,
    // byte 10 bits 4-11, and so on.
    for (int i = 9; i < 16; ++i) program[i] = static_cast<char>((mark >> ((i - 9) * 4)) & 0xFF);
    writeHostFile(file, program);
    // owner_all includes execute permission, so the copy can be started.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    return file;
}

}  // namespace velmora::test
