// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The registry of the prefix, kept in Wine's text format: system.reg is HKEY_LOCAL_MACHINE,
// user.reg HKEY_CURRENT_USER. Every change is written at once, atomically and under a lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "environment/prefix.h"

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

// Value types, as Windows numbers them.
enum RegType : uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiSz = 7,
};

struct RegValue {
    std::string name;  // empty: the key's default value
    uint32_t type = kRegSz;
    // The bytes a caller sees: for text types the characters in UTF-8 with their
    // terminating NUL(s); for a DWORD 4 bytes little-endian; otherwise as stored. A lone
    // UTF-16 surrogate is kept as its own 3-byte sequence, so that every stored text comes
    // back whole; a byte that starts no UTF-8 sequence is the code point of the same number.
    std::string data;
    // The bytes as the registry holds them (text types in UTF-16LE), for a value read from
    // it. Writing the value gives back these bytes, odd lengths included, as long as `data`
    // still says the same; once `data` is changed, `data` is written.
    std::optional<std::string> stored = std::nullopt;

    // A text value: `value` plus its NUL; for kRegMultiSz `value` holds the strings separated
    // by NULs (an element may be empty) and gets two NULs.
    static RegValue text(std::string name, std::string_view value, uint32_t type = kRegSz);
    static RegValue dword(std::string name, uint32_t value);
    // The text of a text value up to its first NUL.
    std::string asText() const;
};

enum class RegStatus {
    Ok,
    NotFound,  // key or value missing
    Busy,      // a Wine server runs for the prefix: it owns the files
    IoError,   // the file could not be read, parsed or written
};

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

class RegistryBackend;

// The registry of one prefix. Reads see the files as they are on disk (re-read when they
// changed); each change locks the file, reads it again when it changed since it was last
// read, applies the change and replaces the file through a new file in the same folder,
// flushed and renamed.
class Registry {
  public:
    explicit Registry(Prefix prefix);
    // Another store behind the same calls (the hives of a Windows installation).
    explicit Registry(std::unique_ptr<RegistryBackend> backend);
    ~Registry();

    // False when the root's file is there but cannot be read or is damaged: it then reads as
    // empty and refuses every change, so a missing key says nothing about what it holds.
    bool readable(RegRoot root);
    bool keyExists(RegRoot root, std::string_view key);
    std::optional<RegValue> readValue(RegRoot root, std::string_view key, std::string_view name);
    std::optional<std::string> readString(RegRoot root, std::string_view key,
                                          std::string_view name);
    std::vector<std::string> valueNames(RegRoot root, std::string_view key);
    std::vector<std::string> subkeys(RegRoot root, std::string_view key);

    RegStatus setValue(RegRoot root, std::string_view key, const RegValue& value,
                       bool createKey = true);
    RegStatus deleteValue(RegRoot root, std::string_view key, std::string_view name);
    // RegistryFile::appendMultiString, read and written under one lock: two processes that
    // append at once both keep their elements.
    RegStatus appendMultiString(RegRoot root, std::string_view key, std::string_view name,
                                const std::vector<std::string>& elements);
    RegStatus deleteKey(RegRoot root, std::string_view key);
    RegStatus createKey(RegRoot root, std::string_view key);
    // RegistryFile::importTree into the registry: `tree`'s key `key` with all below it, put at
    // the same key under `root`.
    RegStatus importTree(RegRoot root, std::string_view key, const RegistryFile& tree);

    // True while a Wine server runs for this prefix.
    bool wineServerRunning() const;

    // Which way the changes of a batch go: into the registry files, or, while a Wine server
    // runs for the prefix, through the prefix's own Wine (`detail`: its loader); Refused when
    // a server runs and its Wine cannot be run (`detail`: why), and every change then fails
    // with Busy. Outside of a batch a running server still refuses every change; asked then,
    // it tells what a batch begun now would do (asking Wine takes one run of it).
    struct ChangeRoute {
        enum class Way { Files, Wine, Refused };
        Way way = Way::Files;
        std::string detail;
    };
    ChangeRoute changeRoute();
    // Why the last change made through Wine failed; empty when none did.
    std::string changeProblem() const;

    // Why changing the key `key` (with its subkeys when `withSubkeys`) would lose what could
    // not be written back, for a store that cannot hold all it can read (a hive's values over
    // its largest cell); empty when nothing stands in the way.
    std::string refusedChange(RegRoot root, std::string_view key, bool withSubkeys);

    // A batch of changes, as a clean run makes them: from beginBatch on, each registry file
    // is locked and parsed once, when it is first used; reads see the batch's changes, and
    // changes only mark the file. commitBatch writes each changed file once and releases the
    // locks; changes reported Ok meanwhile are lost for a file it could not write.
    struct BatchResult {
        RegStatus machine = RegStatus::Ok;  // system.reg
        RegStatus user = RegStatus::Ok;     // user.reg
        RegStatus of(RegRoot root) const;
    };
    void beginBatch();
    BatchResult commitBatch();
    bool inBatch() const;

  private:
    // The store that takes the calls instead of the files: the back end given, or the
    // prefix's Wine during a batch made while its server runs; null for the files.
    RegistryBackend* through() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<RegistryBackend> backend_;  // when set, every call goes there
};

}  // namespace velmora::platform
