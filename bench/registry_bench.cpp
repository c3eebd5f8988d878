// SPDX-License-Identifier: GPL-3.0-or-later
// Registry files the size of a fresh Wine prefix's system.reg (about 1.6 MB, 8,700 keys):
// parsing, writing back, a read that finds the file unchanged, and one whole change. Then a
// clean run's worth of changes on a large system.reg, made one at a time and in one batch,
// with the peak of heap memory they need against the file's size.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "platform/atomicfile.h"
#include "registry/registry.h"

namespace {

using namespace velmora::platform;
namespace fs = std::filesystem;

// Heap bytes in use and their peak since the last reset, counted by the allocation functions
// below.
std::atomic<size_t> heapNow{0};
std::atomic<size_t> heapPeak{0};

void resetHeapPeak() {
    heapPeak = heapNow.load();
}

std::string makeSystemReg(int keys = 8700) {
    std::string text =
        "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n"
        "#arch=win64\n";
    char buf[256];
    for (int i = 0; i < keys; ++i) {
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
    explicit TempPrefix(int keys = 8700) {
        std::string text = makeSystemReg(keys);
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

// A clean run that removes 40 values of a system.reg of state.range(0) keys (1,000,000 keys
// is about 190 MB), one change at a time (range(1) == 0) or in one batch.
void BM_CleanRun(benchmark::State& state) {
    const int keys = int(state.range(0));
    const bool batch = state.range(1) != 0;
    TempPrefix prefix(keys);
    const double fileSize = double(fs::file_size(prefix.root() / "system.reg"));
    size_t before = heapNow;
    resetHeapPeak();
    for (auto _ : state) {
        Registry reg{Prefix(prefix.root())};
        if (batch) reg.beginBatch();
        char key[128];
        for (int i = 0; i < 40; ++i) {
            std::snprintf(key, sizeof key,
                          "Software\\Classes\\CLSID\\{%08X-0000-0010-8000-00AA006D2EA4}",
                          i * (keys / 40));
            reg.deleteValue(RegRoot::LocalMachine, key, "ThreadingModel");
        }
        if (batch) reg.commitBatch();
    }
    state.counters["file_MB"] = fileSize / 1e6;
    state.counters["peak_heap_MB"] = double(heapPeak - before) / 1e6;
    state.counters["peak_per_file_size"] = double(heapPeak - before) / fileSize;
}
BENCHMARK(BM_CleanRun)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Every allocation of the benchmark passes here so that the peak can be read.
void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    size_t now = heapNow += malloc_usable_size(p);
    size_t peak = heapPeak;
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    heapNow -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}
