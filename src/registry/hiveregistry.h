// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The registry of a Windows installation on a mounted partition: its hive files, read and
// written through libhivex. HKLM\Software is SOFTWARE, HKLM\System is SYSTEM (its
// CurrentControlSet is the control set that Select\Current names), HKCU is the user's
// NTUSER.DAT, HKCR is SOFTWARE\Classes.
//
// Before its first change a hive is copied beside itself as "NAME.velmora-backup" (once: an
// existing backup is never overwritten); each change is committed to a new file that then
// replaces the hive atomically.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "registry/registry.h"
#include "registry/registrybackend.h"

namespace velmora::platform {

struct HiveFiles {
    std::filesystem::path software;
    std::filesystem::path system;
    std::optional<std::filesystem::path> user;  // NTUSER.DAT; without it HKCU is empty
    // Outside the installation: the locks and the commit's working file live here.
    std::filesystem::path workFolder;
    // Not empty: the installation must not be changed (read-only mount, hibernated Windows)
    // and every change fails.
    std::string readOnlyReason;
};

// The suffix of a hive's backup copy.
inline constexpr const char* kHiveBackupSuffix = ".velmora-backup";

class HiveRegistry : public RegistryBackend {
  public:
    // `settings` keeps the program's own key `settingsKey` (below HKCU) on the Linux side, so
    // that running Velmora writes none of its options into the user's hive.
    HiveRegistry(HiveFiles files, Registry* settings = nullptr, std::string settingsKey = {});
    ~HiveRegistry() override;

    bool readable(RegRoot root) override;
    bool keyExists(RegRoot root, std::string_view key) override;
    std::optional<RegValue> readValue(RegRoot root, std::string_view key,
                                      std::string_view name) override;
    std::vector<std::string> valueNames(RegRoot root, std::string_view key) override;
    std::vector<std::string> subkeys(RegRoot root, std::string_view key) override;

    RegStatus setValue(RegRoot root, std::string_view key, const RegValue& value,
                       bool createKey) override;
    RegStatus deleteValue(RegRoot root, std::string_view key, std::string_view name) override;
    RegStatus appendMultiString(RegRoot root, std::string_view key, std::string_view name,
                                const std::vector<std::string>& elements) override;
    RegStatus deleteKey(RegRoot root, std::string_view key) override;
    RegStatus createKey(RegRoot root, std::string_view key) override;
    std::string refusedChange(RegRoot root, std::string_view key, bool withSubkeys) override;

    // Why the hive holding `root` cannot be changed although the installation may be (a hive
    // Windows did not finish writing, a damaged one); empty when it can.
    std::string unchangeableReason(RegRoot root);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::platform
