// Registry file parser: whatever it accepts it must write back unchanged, and a file it
// changed must parse again and hold the change.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry.h"

using velmora::platform::RegistryFile;
using velmora::platform::RegValue;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto file = RegistryFile::parse(text);
    if (!file) return 0;
    if (file->serialize() != text) std::abort();
    auto keys = file->subkeys("");
    std::string key = keys.empty() ? "New" : keys.front() + "\\Sub";
    file->setValue(key, RegValue::text("Fuzz", "v\xe9\n\"\\"), true, 1);
    auto again = RegistryFile::parse(file->serialize());
    if (!again || again->value(key, "fuzz")->asText() != "v\xe9\n\"\\") std::abort();
    if (!keys.empty()) {
        again->deleteKey(keys.front(), 1);
        if (again->keyExists(keys.front() + "\\Sub") || !RegistryFile::parse(again->serialize())) {
            std::abort();
        }
    }
    return 0;
}
