// Registry files the size of a fresh Wine prefix's system.reg (about 1.6 MB, 8,700 keys):
// parsing, writing back, a read that finds the file unchanged, and one whole change.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/atomicfile.h"
#include "platform/registry.h"

namespace {

using namespace velmora::platform;
namespace fs = std::filesystem;

std::string makeSystemReg() {
    std::string text =
        "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n"
        "#arch=win64\n";
    char buf[256];
    for (int i = 0; i < 8700; ++i) {
        std::snprintf(buf, sizeof buf,
                      "\n[Software\\\\Classes\\\\CLSID\\\\{%08X-0000-0010-8000-00AA006D2EA4}] "
                      "1797111396\n#time=1dd8a80dd586566\n@=\"Component %d\"\n"
                      "\"ThreadingModel\"=\"Both\"\n\"Flags\"=dword:%08x\n",
                      i, i, i);
        text += buf;
        if (i % 4 == 0) {
            text +=
                "\"FilterData\"=hex:02,00,00,00,00,00,60,00,02,00,00,00,00,00,00,00,30,70,69,"
                "33,\\\n  00,00,00,00,00,00,00,00,01,00,00,00,00,00,00,00,00,00,00,00,30,74,"
                "79,33,00,\\\n  00,00,00,00,60,00,00,00,70,00,00,00\n";
        }
    }
    return text;
}

class TempPrefix {
  public:
    TempPrefix() {
        std::string text = makeSystemReg();
        std::string pattern = (fs::temp_directory_path() / "velmora-regbench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        writeFileAtomically(root_ / "system.reg", text);
    }
    ~TempPrefix() { fs::remove_all(root_); }
    const fs::path& root() const { return root_; }

  private:
    fs::path root_;
};

void BM_ParseSystemReg(benchmark::State& state) {
    std::string text = makeSystemReg();
    for (auto _ : state) benchmark::DoNotOptimize(RegistryFile::parse(text));
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseSystemReg)->Unit(benchmark::kMillisecond);

void BM_SerializeSystemReg(benchmark::State& state) {
    auto file = RegistryFile::parse(makeSystemReg());
    for (auto _ : state) benchmark::DoNotOptimize(file->serialize());
}
BENCHMARK(BM_SerializeSystemReg)->Unit(benchmark::kMillisecond);

void BM_ReadUnchangedFile(benchmark::State& state) {
    TempPrefix prefix;
    Registry reg{Prefix(prefix.root())};
    auto key = "Software\\Classes\\CLSID\\{00001000-0000-0010-8000-00AA006D2EA4}";
    for (auto _ : state) benchmark::DoNotOptimize(reg.readValue(RegRoot::LocalMachine, key, ""));
}
BENCHMARK(BM_ReadUnchangedFile)->Unit(benchmark::kMicrosecond);

void BM_SetValue(benchmark::State& state) {
    TempPrefix prefix;
    Registry reg{Prefix(prefix.root())};
    uint32_t n = 0;
    for (auto _ : state) {
        reg.setValue(RegRoot::LocalMachine, "Software\\Kestrova Development\\Velmora",
                     RegValue::dword("Runs", ++n));
    }
}
BENCHMARK(BM_SetValue)->Unit(benchmark::kMillisecond);

}  // namespace
