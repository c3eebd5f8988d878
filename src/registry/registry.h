// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The registry of the prefix, kept in Wine's text format: system.reg is HKEY_LOCAL_MACHINE,
// user.reg HKEY_CURRENT_USER. Every change is written at once, atomically and under a lock.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "environment/prefix.h"
#include "registry/registrybackend.h"
#include "registry/registryfile.h"

namespace velmora::platform {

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
    // Why the last change made through Wine failed, or why the changes of the last batch
    // through Wine did not reach the files; empty when none did.
    std::string changeProblem() const;

    // Why changing the key `key` (with its subkeys when `withSubkeys`) would lose what could
    // not be written back, for a store that cannot hold all it can read (a hive's values over
    // its largest cell); empty when nothing stands in the way.
    std::string refusedChange(RegRoot root, std::string_view key, bool withSubkeys);

    // A batch of changes, as a clean run makes them: from beginBatch on, each registry file
    // is locked and parsed once, when it is first used; reads see the batch's changes, and
    // changes only mark the file. commitBatch writes each changed file once and releases the
    // locks; changes reported Ok meanwhile are lost for a file it could not write. A batch
    // through Wine is written by Wine's server: commitBatch waits until the files show its
    // changes (at most kWineRegistryWriteSeconds), and a file that does not fails.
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
