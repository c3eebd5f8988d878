// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and reading a database at full capacity: the header and 501 trojans, each with 501
// fingerprints and 501 cleaning instructions, protected and compressed, as the program loads
// it (every field of every item as text).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "database/trojanloader.h"
#include "qdb/dbpassword.h"
#include "qdb/qdbitem.h"
#include "qdb/qdbwriter.h"
#include "scan/fingerprintindex.h"

namespace {

using namespace velmora;

// The eight field names, in the order item() expects its values; fullDatabase() defines each as
// hidden entry "QF.00" to "QF.07", and the benchmarks find each field's position by these names.
const std::vector<std::string> kFields = {"created",     "modified",     "version",  "name",
                                          "description", "fingerprints", "cleaners", "exceptions"};

std::string item(const std::vector<std::string>& values) {
    std::string bytes;
    // A non-empty value is stored with a trailing NUL and an empty one as an empty record, so the
    // header's blank fields take no text bytes.
    for (const auto& v : values) bytes += qdbFieldRecord(v.empty() ? v : v + '\0');
    return bytes;
}

// The header item "0000" comes first, then trojans "T0001" to "T0501", each with the same eight
// values in kFields order.
std::string fullDatabase() {
    QdbContent content;
    for (size_t i = 0; i < kFields.size(); ++i) {
        content.hidden.emplace_back("QF.0" + std::to_string(i), qdbFieldDefinition(6, kFields[i]));
    }
    content.items.emplace_back("0000",
                               item({"2024-01-01", "2024-01-02", "3.1.0", "", "", "", "", ""}));
    // The fixed seed gives identical fingerprints, and so an identical file, on every run.
    std::mt19937 mt(1);
    auto random = [&] { return static_cast<unsigned>(mt()); };
    char text[128];
    for (int t = 1; t <= 501; ++t) {
        std::string fingerprints, cleaners;
        for (int j = 0; j < 501; ++j) {
            // Four 32-bit draws make 32 hex digits plus CRLF, 34 bytes a line, so each trojan
            // carries 501 × 34 = 17,034 bytes of fingerprints; the 128-byte buffer holds this line
            // and the longest cleaner line.
            std::snprintf(text, sizeof text, "%08x%08x%08x%08x\r\n", random(), random(), random(),
                          random());
            fingerprints += text;
            std::snprintf(
                text, sizeof text,
                "2,trojan%03d.exe,HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run%d\r\n", t,
                j);
            cleaners += text;
        }
        std::snprintf(text, sizeof text, "T%04d", t);
        content.items.emplace_back(
            text, item({"2024-01-01", "2024-01-02", "", "Trojan " + std::to_string(t),
                        "A description.", fingerprints, cleaners, "trojan.dll"}));
    }
    // The whole database is built in memory and written with the default password, the same one
    // both benchmarks open it with.
    return qdbWriteDatabase(content, kDefaultDatabasePassword, true);
}

// The file is built and written once, before timing, so each iteration measures only opening the
// file and reading every field of every item.
void BM_OpenAndLoadFullDatabase(benchmark::State& state) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "velmora-db-bench";
    std::filesystem::create_directories(folder);
    std::filesystem::path file = folder / "full.vdb";
    std::string bytes = fullDatabase();
    std::ofstream(file, std::ios::binary) << bytes;
    size_t textBytes = 0;
    for (auto _ : state) {
        TQDBItem db(folder);
        db.setReadOnly(true);
        db.setPassword(kDefaultDatabasePassword);
        db.setFileName(file.string());
        // Field definitions must be read before FieldIndex, which resolves names against them.
        db.ReadFieldDefinitions();
        std::vector<int> positions;
        for (const auto& name : kFields) positions.push_back(db.FieldIndex(name));
        db.FirstItem();
        while (true) {
            // Fields are read before Eof is tested, so the item current when Eof turns true is
            // read as well.
            for (int p : positions) textBytes += db.FieldAsText(p).size();
            if (db.Eof()) break;
            db.NextItem();
        }
        db.setFileName("");
    }
    // Keeping the total alive stops the compiler from dropping the FieldAsText calls.
    benchmark::DoNotOptimize(textBytes);
    // Reports the database's size beside the timing.
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OpenAndLoadFullDatabase)->Unit(benchmark::kMillisecond);

// What the program does at start-up: open, fill the trojan table, index its fingerprints.
void BM_LoadTrojanTable(benchmark::State& state) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "velmora-load-bench";
    std::filesystem::create_directories(folder);
    std::filesystem::path file = folder / "full.vdb";
    std::ofstream(file, std::ios::binary) << fullDatabase();
    size_t fingerprints = 0;
    for (auto _ : state) {
        // Each iteration starts with an empty table and exception list, so nothing from an earlier
        // load is reused.
        ttrojans table;
        std::vector<std::string> exceptions;
        TQDBItem db(folder);
        db.setReadOnly(true);
        db.setCacheSize(0);
        db.setPassword(kDefaultDatabasePassword);
        db.setFileName(file.string());
        // Fills the table from the opened database; the two folder arguments are the system and
        // Windows folders.
        loadTrojanTable(db, "C:\\windows\\system32\\", "C:\\windows\\", table, exceptions);
        db.setFileName("");
        FingerprintIndex index;
        // Indexing is inside the timed loop because start-up builds the index from the same table.
        index.build(table);
        // Summed so the load cannot be optimised away.
        fingerprints += static_cast<size_t>(table.fingerprintcount);
    }
    benchmark::DoNotOptimize(fingerprints);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadTrojanTable)->Unit(benchmark::kMillisecond);

}  // namespace
