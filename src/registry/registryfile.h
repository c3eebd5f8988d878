// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One registry file in Wine's text format, and the root handles that name the parts of the
// registry, with their names.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/regvalue.h"

namespace velmora::platform {

// Predefined root handles, with the values Windows gives them.
enum class RegRoot : uint32_t {
    None = 0,
    ClassesRoot = 0x80000000,  // HKLM\Software\Classes
    CurrentUser = 0x80000001,
    LocalMachine = 0x80000002,
    Users = 0x80000003,          // not kept in a prefix: every call on it fails
    CurrentConfig = 0x80000005,  // HKLM\System\CurrentControlSet\Hardware Profiles\Current
};

// The full name Windows gives a root handle ("HKEY_LOCAL_MACHINE"); empty for one without a
// name here (None, and Users, which a prefix does not keep).
std::string_view regRootName(RegRoot root);
// The root handle a four-letter short name stands for ("HKLM", "HKCU", "HKCR", "HKCC",
// compared with case).
std::optional<RegRoot> regRootByShortName(std::string_view shortName);

// One parsed registry file. Parsing keeps every line it does not change; serializing an
// unchanged file gives back the same bytes.
class RegistryFile {
  public:
    // nullopt (with a reason in *error) when the text is not a registry file.
    static std::optional<RegistryFile> parse(std::string_view text, std::string* error = nullptr);
    // The same, keeping `text` itself rather than a copy: a large file is held once.
    static std::optional<RegistryFile> parseOwned(std::string&& text, std::string* error = nullptr);
    // The same for `size` bytes read into a buffer of their own, which a file that size can
    // be read into without filling it first.
    static std::optional<RegistryFile> parseOwned(std::unique_ptr<char[]> text, size_t size,
                                                  std::string* error = nullptr);
    // An empty file as Wine starts one; `relativeTo` is the root the keys hang from, with
    // single backslashes: "REGISTRY\\Machine" or "REGISTRY\\User\\S-1-5-21-0-0-0-1000".
    // A non-empty `architecture` ("win64") adds the "#arch=" line below the header.
    static RegistryFile newFile(std::string_view relativeTo, std::string_view architecture = {});
    std::string serialize() const;
    // The same text given to `sink` a stretch at a time, the unchanged stretches straight from
    // the text the file was parsed from, so that a large file is never copied whole. False as
    // soon as `sink` returns false.
    bool write(const std::function<bool(std::string_view)>& sink) const;

    // Key paths relative to the file's root, "Software\\Microsoft" (single backslashes),
    // compared ignoring case.
    bool keyExists(std::string_view key) const;
    std::optional<RegValue> value(std::string_view key, std::string_view name) const;
    std::vector<std::string> valueNames(std::string_view key) const;
    std::vector<std::string> subkeys(std::string_view key) const;
    // The key and every key below it that has a block of its own, in the file's order: the
    // whole tree in one pass, where walking it by subkeys would go over the file for each key.
    std::vector<std::string> keysBelow(std::string_view key) const;

    // setValue creates the key (and its parents) when createKey, else fails on a missing key.
    bool setValue(std::string_view key, const RegValue& value, bool createKey, int64_t now);
    bool deleteValue(std::string_view key, std::string_view name);
    // Adds `elements` at the end of the REG_MULTI_SZ value `name` (made when missing, with
    // its key). The elements already there stay as stored, character for character, even
    // those an 8-bit caller could not spell. False when the value has another type.
    bool appendMultiString(std::string_view key, std::string_view name,
                           const std::vector<std::string>& elements, int64_t now);
    // With every subkey. The parent stays a key, as on Windows: when nothing else kept it,
    // it gets a block of its own dated `now`.
    bool deleteKey(std::string_view key, int64_t now = 0);
    bool createKey(std::string_view key, int64_t now);
    // Puts the key `fromKey` of `from`, with everything below it, at `key`: its value lines
    // as they are written there. Where nothing is at `key` yet, the whole tree goes in at
    // once rather than key by key.
    bool importTree(std::string_view key, const RegistryFile& from, std::string_view fromKey,
                    int64_t now);

    RegistryFile();
    ~RegistryFile();
    RegistryFile(RegistryFile&&) noexcept;
    RegistryFile& operator=(RegistryFile&&) noexcept;
    RegistryFile(const RegistryFile&);
    RegistryFile& operator=(const RegistryFile&);

  private:
    static std::optional<RegistryFile> parseHeld(std::shared_ptr<const void> held,
                                                 std::string_view text, std::string* error);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::platform
