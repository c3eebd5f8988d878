// SPDX-License-Identifier: GPL-3.0-or-later
// Registry file parser: whatever it accepts it must write back unchanged, every value it
// holds reads without harm, and a file it changed must parse again and hold the change.
// Each value line of the input on its own must also read back the same once written out.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "registry/regformat.h"
#include "registry/registry.h"

using velmora::platform::RegistryFile;
using velmora::platform::RegValue;
namespace rf = velmora::platform::regformat;

namespace {

// Keys below `key`, to a small depth: enough to reach the values of a seed's keys.
void readValues(const RegistryFile& file, const std::string& key, int depth) {
    for (const std::string& name : file.valueNames(key)) file.value(key, name);
    if (depth == 0) return;
    for (const std::string& sub : file.subkeys(key)) {
        readValues(file, key.empty() ? sub : key + "\\" + sub, depth - 1);
    }
}

// A value entry (its continuation lines included) written out reads back the same.
void checkValueLines(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t begin = pos;
        size_t end;
        do {
            end = text.find('\n', pos);
            pos = end == std::string_view::npos ? text.size() : end + 1;
        } while (end != std::string_view::npos && end > begin && text[end - 1] == '\\' &&
                 pos < text.size());
        std::string_view entry = text.substr(begin, pos - begin);
        auto value = rf::parseValue(entry);
        if (!value) continue;
        auto again = rf::parseValue(rf::formatValue(*value));
        if (!again || again->name != value->name || again->type != value->type ||
            again->bytes != value->bytes) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    checkValueLines(text);
    auto file = RegistryFile::parse(text);
    if (!file) return 0;
    if (file->serialize() != text) std::abort();
    readValues(*file, "", 4);
    auto keys = file->subkeys("");
    std::string key = keys.empty() ? "New" : keys.front() + "\\Sub";
    file->setValue(key, RegValue::text("Fuzz", "v\xc3\xa9\n\"\\"), true, 1);
    auto again = RegistryFile::parse(file->serialize());
    if (!again) std::abort();
    auto value = again->value(key, "fuzz");
    if (!value || value->asText() != "v\xc3\xa9\n\"\\") std::abort();
    if (!keys.empty()) {
        again->deleteKey(keys.front(), 1);
        if (again->keyExists(keys.front() + "\\Sub") || !RegistryFile::parse(again->serialize())) {
            std::abort();
        }
    }
    return 0;
}
