/*
 * Helpers shared by the database tests. They provide a temporary folder that is removed with its
 * contents when destroyed, and byte-exact file reading and writing. They also include a builder
 * that turns lists of strings into QdbContent for the writer.
 */
#pragma once
// Shared pieces of the database tests: a temporary folder and databases built in memory.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "database/qdbwriter.h"

namespace velmora::test {

class TempFolder {
  public:
    TempFolder() {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer
        // that ends in those six characters.
        std::string pattern = (std::filesystem::temp_directory_path() / "qdbtest.XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // The error_code overload keeps the destructor from throwing when the folder is already
        // gone or cannot be removed.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Names in the folder other than `except`.
    std::vector<std::string> names(const std::string& except = {}) const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            std::string name = entry.path().filename().string();
            if (name != except) out.push_back(name);
        }
        return out;
    }

  private:
    std::filesystem::path path_;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole stream unformatted, keeping every byte, including nulls and carriage
    // returns.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Items made of string fields: definitions "QF.nn" for `names`, each item's values in order.
inline QdbContent stringDatabase(
    const std::vector<std::string>& names,
    const std::vector<std::pair<std::string, std::vector<std::string>>>& items) {
    QdbContent content;
    for (size_t i = 0; i < names.size(); ++i) {
        // Field definitions are named from QF.10 upward in the order of names, so the first name
        // gets QF.10 and the third gets QF.12.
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
