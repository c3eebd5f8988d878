// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes opened as a database, every item and field read.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qdb/dbpassword.h"
#include "qdb/qdbitem.h"

namespace {

// The folder is made once per process, on the first call, and shared by every run.
const std::filesystem::path& workFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "qdbfuzz.XXXXXX").string();
        return std::filesystem::path(::mkdtemp(pattern.data()));
    }();
    return folder;
}

// Reads the field definitions, then each hidden key's text, then every field of every item as
// text.
void readEverything(velmora::TQDBItem& db) {
    db.ReadFieldDefinitions();
    std::vector<std::string> keys;
    db.ListHiddenKeys(keys, "");
    for (const auto& key : keys) db.ReadHiddenText(key);
    // An empty database has no first item, so the item walk is skipped.
    if (db.Count() == 0) return;
    db.FirstItem();
    while (true) {
        for (int i = 0; i < db.FieldCount(); ++i) {
            // A field that cannot be shown as text throws. The catch is per field, so the other
            // fields and items are still read.
            try {
                db.FieldAsText(i);
            } catch (const std::exception&) {
            }
        }
        // Eof is tested after the fields are read, so the last item is read too.
        if (db.Eof()) break;
        db.NextItem();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path file = workFolder() / "input.qdb";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    velmora::TQDBItem db(workFolder());
    db.setPassword(velmora::kDefaultDatabasePassword);
    // Any std::exception from opening or reading counts as bad bytes being refused, not as a
    // failure of the target.
    try {
        db.setFileName(file.string());
        readEverything(db);
    } catch (const std::exception&) {
    }
    // This runs after the try, so it also runs when opening or reading threw.
    db.setFileName("");
    return 0;
}
