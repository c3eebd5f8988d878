// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/registrydump.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "registry/registry.h"
#include "support/testprefix.h"

namespace velmora::test {

namespace {

// Writes the key's header, then its values sorted by name, then recurses into each subkey in
// sorted order. Two files with the same content thus give the same text whatever their block
// order.
void dumpKey(const platform::RegistryFile& file, const std::string& key, std::string& out) {
    out += "[" + key + "]\n";
    std::vector<std::string> names = file.valueNames(key);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const auto value = file.value(key, name);
        // A name whose value cannot be read shows as type 0 with data "?".
        out += "  \"" + name + "\" " + std::to_string(value ? value->type : 0) + " " +
               (value ? value->data : "?");
        // The bytes as stored too: text that reads alike may be stored otherwise.
        if (value && value->stored && *value->stored != value->data) {
            out += " [";
            // Writes two lowercase hex digits per byte, high nibble first: byte 0x3a gives 3 then
            // 'a', so "3a".
            for (const unsigned char c : *value->stored) {
                static constexpr char kHex[] = "0123456789abcdef";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
            out += "]";
        }
        out += "\n";
    }
    std::vector<std::string> children = file.subkeys(key);
    std::sort(children.begin(), children.end());
    for (const std::string& child : children) {
        // The root key is the empty string, so its children are named alone and deeper ones join
        // with a backslash: "Software", then "Software\Wine".
        dumpKey(file, key.empty() ? child : key + "\\" + child, out);
    }
}

}  // namespace

// Reads the file from the host, parses it and dumps everything from the root.
std::string registryDump(const std::filesystem::path& regFile) {
    const auto file = platform::RegistryFile::parse(readHostFile(regFile));
    if (!file) throw std::runtime_error("not a registry file: " + regFile.string());
    std::string out;
    dumpKey(*file, "", out);
    return out;
}

}  // namespace velmora::test
