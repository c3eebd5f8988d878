// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared pieces of the database tests: a temporary folder and databases built in memory.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qdb/qdbwriter.h"
#include "support/tempfolder.h"

namespace velmora::test {

using velmora::test::TempFolder;

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Items made of string fields: definitions "QF.nn" for `names`, each item's values in order.
inline QdbContent stringDatabase(
    const std::vector<std::string>& names,
    const std::vector<std::pair<std::string, std::vector<std::string>>>& items) {
    QdbContent content;
    for (size_t i = 0; i < names.size(); ++i) {
        content.hidden.emplace_back("QF." + std::to_string(10 + i),
                                    qdbFieldDefinition(6, names[i]));
    }
    for (const auto& [key, values] : items) {
        std::string bytes;
        for (const auto& value : values)
            bytes += qdbFieldRecord(value.empty() ? value : value + '\0');
        content.items.emplace_back(key, bytes);
    }
    return content;
}

}  // namespace velmora::test
