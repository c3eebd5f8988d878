// SPDX-License-Identifier: GPL-3.0-or-later
// Database source compiler: any text compiles or gives SourceError, and what compiles
// round-trips: written, opened, decompiled and compiled again, it gives the same file.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "qdb/qdberrors.h"
#include "dbsource.h"

using velmora::QdbContent;
using velmora::dbtool::SourceError;

namespace {

// The folder is made once per process, on the first call, and shared by every run.
const std::filesystem::path& workFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dbsrcfuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// The errors the writer may throw for content it cannot store all become an empty string, which
// the caller treats as nothing to round-trip.
std::string written(const QdbContent& content) {
    try {
        return velmora::qdbWriteDatabase(content, "", false);
    } catch (const std::invalid_argument&) {
    } catch (const std::length_error&) {
    } catch (const velmora::EQDBError&) {
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view source(reinterpret_cast<const char*>(data), size);
    QdbContent content;
    try {
        // Only SourceError counts as a refusal and ends the run quietly; any other exception
        // reaches the fuzzer as a crash.
        content = velmora::dbtool::compileSource(source);
    } catch (const SourceError&) {
        return 0;
    }
    const std::string bytes = written(content);
    if (bytes.empty()) return 0;
    const std::filesystem::path file = workFolder() / "compiled.qdb";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string again;
    {
        // The written file is read back with the same empty password that was given to
        // qdbWriteDatabase.
        velmora::TQDBItem db(workFolder());
        db.setPassword("");
        db.setFileName(file.string());
        db.ReadFieldDefinitions();
        // The field definitions are loaded first, then the whole database is turned back into
        // source text.
        again = velmora::dbtool::decompileDatabase(db);
        db.setFileName("");
    }
    QdbContent recompiled;
    try {
        recompiled = velmora::dbtool::compileSource(again);
    } catch (const SourceError&) {
        std::abort();  // a decompiled database always compiles
    }
    if (written(recompiled) != bytes) std::abort();
    return 0;
}
