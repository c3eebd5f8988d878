// SPDX-License-Identifier: GPL-3.0-or-later
// Putting back a removed key of many subkeys from its undo record: the restore, which
// writes each registry file once, against importing the same tree one change at a time (each
// change a whole rewrite and flush of the file), as a restore once did.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "clean/restore.h"
#include "clean/undorecord.h"
#include "environment/prefix.h"
#include "platform/atomicfile.h"
#include "registry/registry.h"

namespace {

using namespace velmora;
using platform::RegRoot;
namespace fs = std::filesystem;

constexpr const char* kKey = "Software\\EvilCorp";

// A prefix whose system.reg holds a key of `subkeys` subkeys with two values each, and an
// undo record of that key, the key then removed as a clean removes it.
class RemovedKey {
  public:
    explicit RemovedKey(int subkeys) {
        std::string pattern = (fs::temp_directory_path() / "velmora-restorebench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        // The key as Wine writes it, made as text: made key by key, the set-up alone would
        // take longer than the restore.
        std::string tree;
        for (int i = 0; i < subkeys; ++i) {
            tree += "\n[Software\\\\EvilCorp\\\\Sub" + std::to_string(i) +
                    "] 1797111396\n#time=1dd8a80dd586566\n\"path\"=\"C:\\\\evil\\\\" +
                    std::to_string(i) + "\"\n\"n\"=dword:00000001\n";
        }
        const std::string header = "WINE REGISTRY Version 2\n;; All keys relative to ";
        platform::writeFileAtomically(root_ / "system.reg",
                                      header + "REGISTRY\\\\Machine\n\n#arch=win64\n" + tree);
        fs::create_directories(record());
        platform::writeFileAtomically(record() / "1.reg", header + "REGISTRY\\\\Machine\n" + tree);
        platform::writeFileAtomically(
            record() / "undo.txt",
            "key 1 " + std::to_string(static_cast<uint32_t>(RegRoot::LocalMachine)) + " " +
                recordField(kKey) + "\n");
        prefix_.emplace(root_);
        registry_.emplace(*prefix_);
        remove();
    }
    ~RemovedKey() { fs::remove_all(root_); }
    void remove() { registry_->deleteKey(RegRoot::LocalMachine, kKey); }
    fs::path record() const { return root_ / "record"; }
    platform::Registry& registry() { return *registry_; }
    const platform::Prefix& prefix() const { return *prefix_; }

  private:
    fs::path root_;
    std::optional<platform::Prefix> prefix_;
    std::optional<platform::Registry> registry_;
};

void BM_RestoreKey(benchmark::State& state) {
    RemovedKey removed(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const RestoreResult result = restoreRecord(removed.prefix(), removed.registry(),
                                                   removed.record(), [](const std::string&) {});
        if (result.restored != 1) state.SkipWithError("the key was not put back");
        state.PauseTiming();
        removed.remove();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RestoreKey)->Arg(500)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same tree put back one registry call at a time, outside of a batch.
void importOneByOne(platform::Registry& registry, const platform::RegistryFile& tree,
                    const std::string& key) {
    registry.createKey(RegRoot::LocalMachine, key);
    for (const std::string& name : tree.valueNames(key)) {
        if (const auto value = tree.value(key, name))
            registry.setValue(RegRoot::LocalMachine, key, *value);
    }
    for (const std::string& sub : tree.subkeys(key))
        importOneByOne(registry, tree, key + "\\" + sub);
}

void BM_ImportKeyOneWriteEach(benchmark::State& state) {
    RemovedKey removed(static_cast<int>(state.range(0)));
    const auto tree = UndoRecord::readExport(removed.record() / "1.reg");
    if (!tree) {
        state.SkipWithError("no record");
        return;
    }
    for (auto _ : state) {
        importOneByOne(removed.registry(), *tree, kKey);
        state.PauseTiming();
        removed.remove();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportKeyOneWriteEach)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
