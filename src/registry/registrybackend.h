// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What keeps the registry behind Registry's calls: Wine's text files (Registry's own code) or
// another store, such as the hive files of a Windows installation.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/registryfile.h"

namespace velmora::platform {

// What a call that changes the registry came to.
enum class RegStatus {
    Ok,
    NotFound,  // key or value missing
    Busy,      // a Wine server runs for the prefix: it owns the files
    IoError,   // the file could not be read, parsed or written
};

// The calls of Registry, with the same meaning; see registry.h.
class RegistryBackend {
  public:
    virtual ~RegistryBackend() = default;

    virtual bool readable(RegRoot root) = 0;
    virtual bool keyExists(RegRoot root, std::string_view key) = 0;
    virtual std::optional<RegValue> readValue(RegRoot root, std::string_view key,
                                              std::string_view name) = 0;
    virtual std::vector<std::string> valueNames(RegRoot root, std::string_view key) = 0;
    virtual std::vector<std::string> subkeys(RegRoot root, std::string_view key) = 0;

    virtual RegStatus setValue(RegRoot root, std::string_view key, const RegValue& value,
                               bool createKey) = 0;
    virtual RegStatus deleteValue(RegRoot root, std::string_view key, std::string_view name) = 0;
    virtual RegStatus appendMultiString(RegRoot root, std::string_view key, std::string_view name,
                                        const std::vector<std::string>& elements) = 0;
    virtual RegStatus deleteKey(RegRoot root, std::string_view key) = 0;
    virtual RegStatus createKey(RegRoot root, std::string_view key) = 0;

    virtual bool wineServerRunning() const { return false; }
    virtual std::string refusedChange(RegRoot, std::string_view, bool) { return {}; }
};

}  // namespace velmora::platform
