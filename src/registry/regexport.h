// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The registry files Windows' own tools read and write ("Windows Registry Editor Version
// 5.00", UTF-16LE): what `reg export` gives, and what `reg import` takes. Key paths in them
// are full ("HKEY_CURRENT_USER\Software\..."); text is UTF-16, here UTF-8 as RegValue holds it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/regvalue.h"

namespace velmora::platform {

struct ExportedKey {
    std::string path;  // full, as written: "HKEY_CURRENT_USER\Software\Evil"
    std::vector<RegValue> values;
};

// The keys of an export, in its order. Text values carry the bytes as exported in `stored`.
// nullopt, with the reason in *error, when the text is not such a file or a line cannot be
// read: nothing of a file read in part is taken for the registry's content.
std::optional<std::vector<ExportedKey>> parseRegExport(std::string_view bytes,
                                                       std::string* error = nullptr);

// One change of an import file.
struct RegImportStep {
    enum class Kind { DeleteKey, DeleteValue, SetValue, CreateKey };
    Kind kind = Kind::CreateKey;
    std::string path;  // full key path
    RegValue value;    // DeleteValue: its name; SetValue: the value
};

// The import file for the steps: UTF-16LE with its byte-order mark, every value as hex(N)
// bytes so that it arrives exactly as given. nullopt when a name cannot be written in such a
// file (a control character, which would end or break its line).
std::optional<std::string> regImportFile(const std::vector<RegImportStep>& steps);

// Text conversions with RegValue's own rules: UTF-8 to UTF-16LE bytes and back, a lone
// surrogate kept as its own 3-byte sequence, a byte that starts no UTF-8 sequence the code
// point of the same number.
std::string utf8ToUtf16le(std::string_view text);
std::string utf16leToUtf8(std::string_view bytes);
// The bytes a value is kept as (text types in UTF-16LE): `stored` while `data` still says
// the same.
std::string wireBytes(const RegValue& value);
// A value from its type and the bytes it is kept as.
RegValue valueFromWire(std::string name, uint32_t type, std::string bytes);

}  // namespace velmora::platform
