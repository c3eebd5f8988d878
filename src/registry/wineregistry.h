// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The registry of a prefix while a Wine server runs for it. The server holds the registry and
// writes its files when it pleases, so a change written into the files would be lost: each
// change is handed to the prefix's own Wine instead (`reg import` of a file Velmora writes,
// run with WINEPREFIX set), and read back through it (`reg export`) before it counts as made.
// Reads go through Wine too, so that they see what the server holds now.

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "environment/prefix.h"
#include "platform/result.h"
#include "registry/regexport.h"
#include "registry/registrybackend.h"
#include "registry/registryfile.h"

namespace velmora::platform {

class WineRegistry : public RegistryBackend {
  public:
    explicit WineRegistry(Prefix prefix);

    // The Wine loader the changes go through; empty, with the reason in unavailable(), when
    // there is none.
    const std::filesystem::path& loader() const { return loader_; }
    const std::string& unavailable() const { return unavailable_; }
    // Why the last change failed; empty when it was made.
    const std::string& problem() const { return problem_; }
    // Whether the prefix's Wine runs reg.exe at all (asked once: one run of Wine); when not,
    // unavailable() says why.
    bool usable() { return works(); }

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
    // The whole tree in one import, then read back value for value.
    RegStatus importTree(RegRoot root, std::string_view key, const RegistryFile& tree);

    // A change Wine took, as its registry files must come to show it: its server writes
    // them when it pleases, and loses what it has not written when it is killed.
    struct Taken {
        RegRoot root = RegRoot::None;
        std::string key;  // components joined by single backslashes
        RegImportStep::Kind kind = RegImportStep::Kind::CreateKey;
        RegValue value;  // SetValue: the value; DeleteValue: its name
    };
    // The changes taken since this object was made, each as the last one on its key or value
    // left it (a removed key stands for what was taken below it before).
    const std::vector<Taken>& taken() const { return taken_; }

    bool wineServerRunning() const override;
    // Why a key cannot be handed to Wine at all (its name would not pass a command line
    // unchanged) or, with its subkeys, cannot be read back through Wine as it is (a name
    // below it holds a line break); empty when it can.
    std::string refusedChange(RegRoot root, std::string_view key, bool withSubkeys) override;

  private:
    enum class Read { Found, Missing, Failed };
    struct Export {
        RegRoot root;
        std::string key;  // as asked, lower case: what it holds is this key and all below
        RegistryFile tree;
        bool twice = false;  // it shows a key twice: the tree holds the key asked for alone
    };

    // The export holding `key`, made through Wine when none held yet has it.
    Read exportOf(RegRoot root, const std::string& key, const RegistryFile** tree);
    // What a change of one key starts from: no problem yet, the key's names and what Wine
    // shows of it now. Fails when the name cannot be handed to Wine unchanged.
    struct KeyChange {
        std::string key;   // components joined by single backslashes
        std::string full;  // the full path reg.exe takes
        const RegistryFile* tree = nullptr;
        Read before = Read::Failed;
    };
    Result<KeyChange> beginChange(RegRoot root, std::string_view key);
    std::optional<std::string> fullPath(RegRoot root, const std::string& key) const;
    // Runs reg.exe; its failure, if any, becomes problem_.
    bool reg(const std::vector<std::string>& args, std::string* output = nullptr);
    // Whether reg.exe can be run at all (once: its answer is kept).
    bool works();
    // Whether Wine shows no key `key`: its parent lists no such subkey, or is missing too.
    bool missing(RegRoot root, const std::string& key);
    // Why the export of `key` does not show the names of the keys below it as they are;
    // empty when it does (one run of reg.exe for each key there that has subkeys).
    std::string unexportableBelow(RegRoot root, const std::string& key);
    // Hands the steps to Wine in one import file.
    bool import(const std::vector<RegImportStep>& steps);
    // The temporary file below the prefix's temporary folder, for reg.exe to read or write.
    struct TempFile {
        std::string winPath;
        std::filesystem::path host;
    };
    std::optional<TempFile> tempFile();
    void removeTemp(const TempFile& file);
    RegStatus failed(const std::string& why);
    // Adds a change to taken(), in place of the earlier ones it overrides.
    void took(Taken change);

    Prefix prefix_;
    std::filesystem::path loader_;
    std::string unavailable_;
    std::string problem_;
    std::optional<bool> works_;
    std::deque<Export> exports_;  // a deque: a tree handed out stays where it is
    std::vector<Taken> taken_;
};

}  // namespace velmora::platform
