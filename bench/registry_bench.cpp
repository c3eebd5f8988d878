// SPDX-License-Identifier: GPL-3.0-or-later
// Registry files the size of a fresh Wine prefix's system.reg (about 1.6 MB, 8,700 keys):
// parsing, writing back, a read that finds the file unchanged, and one whole change. Then one
// clean of a large system.reg (21.7 MB and 218 MB), with its time and peak memory against the
// file's size.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "registry/registry.h"

namespace {

using namespace velmora::platform;
namespace fs = std::filesystem;

// A system.reg of `keys` CLSID keys, given to `sink` a piece at a time (about 218 bytes a
// key), so that a large one is never held whole.
template <typename Sink>
void writeSystemReg(int keys, Sink&& sink) {
    std::string text =
        "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n"
        "#arch=win64\n";
    char buf[256];
    for (int i = 0; i < keys; ++i) {
        if (text.size() > (1 << 20)) {
            sink(text);
            text.clear();
        }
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
    sink(text);
}

std::string makeSystemReg(int keys = 8700) {
    std::string text;
    writeSystemReg(keys, [&](const std::string& piece) { text += piece; });
    return text;
}

class TempPrefix {
  public:
    explicit TempPrefix(int keys = 8700) {
        std::string pattern = (fs::temp_directory_path() / "velmora-regbench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        std::ofstream out(root_ / "system.reg", std::ios::binary);
        writeSystemReg(keys, [&](const std::string& piece) { out << piece; });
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

// What one clean of a large system.reg costs, as the cleaner makes it: the file opened for
// the clean's batch (with or without the program having read it before), then for each of 20
// keys what removing a key does (its tree kept for undo, then deleted) and for 20 more what
// setting a default value does (the value and the deepest existing key kept, then set), and
// the file written once. Run in a child process, so that its peak resident memory is that of
// the clean alone.
struct CleanFigures {
    double loadSeconds = 0;
    double changeSeconds = 0;
    double writeSeconds = 0;
    bool ok = false;
};

double secondsSince(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string clsidKey(int i) {
    char key[96];
    std::snprintf(key, sizeof key, "Software\\Classes\\CLSID\\{%08X-0000-0010-8000-00AA006D2EA4}",
                  i);
    return key;
}

void exportTree(Registry& reg, const std::string& key, RegistryFile& out) {
    out.createKey(key, 1);
    for (const std::string& name : reg.valueNames(RegRoot::LocalMachine, key)) {
        if (auto value = reg.readValue(RegRoot::LocalMachine, key, name))
            out.setValue(key, *value, true, 1);
    }
    for (const std::string& sub : reg.subkeys(RegRoot::LocalMachine, key))
        exportTree(reg, key + "\\" + sub, out);
}

CleanFigures cleanOnce(const fs::path& root, int keys, bool readBefore) {
    CleanFigures figures;
    Registry reg{Prefix(root)};
    // The program has mostly read the registry before it cleans (the Windows version, the
    // scan's start-up entries): that read is not the clean's, but what it keeps is there.
    figures.ok = !readBefore || reg.keyExists(RegRoot::LocalMachine, "Software\\Classes\\CLSID");
    auto start = std::chrono::steady_clock::now();
    reg.beginBatch();
    figures.ok = figures.ok && reg.readable(RegRoot::LocalMachine);
    figures.loadSeconds = secondsSince(start);
    start = std::chrono::steady_clock::now();
    constexpr int kEach = 20;
    for (int i = 0; i < kEach; ++i) {
        const std::string key = clsidKey(i * (keys / kEach) + 1);
        if (!reg.keyExists(RegRoot::LocalMachine, key)) figures.ok = false;
        RegistryFile kept = RegistryFile::newFile("REGISTRY\\Machine");
        exportTree(reg, key, kept);
        benchmark::DoNotOptimize(kept.serialize());
        if (reg.deleteKey(RegRoot::LocalMachine, key) != RegStatus::Ok) figures.ok = false;
    }
    for (int i = 0; i < kEach; ++i) {
        const std::string key = clsidKey(i * (keys / kEach) + 2);
        RegistryFile kept = RegistryFile::newFile("REGISTRY\\Machine");
        if (auto value = reg.readValue(RegRoot::LocalMachine, key, ""))
            kept.setValue(key, *value, true, 1);
        if (!reg.keyExists(RegRoot::LocalMachine, key)) figures.ok = false;
        benchmark::DoNotOptimize(kept.serialize());
        const auto value = RegValue::text("", "C:\\windows\\system32\\shell32.dll");
        if (reg.setValue(RegRoot::LocalMachine, key, value, false) != RegStatus::Ok)
            figures.ok = false;
    }
    figures.changeSeconds = secondsSince(start);
    start = std::chrono::steady_clock::now();
    if (reg.commitBatch().machine != RegStatus::Ok) figures.ok = false;
    figures.writeSeconds = secondsSince(start);
    return figures;
}

void BM_Clean(benchmark::State& state) {
    const int keys = int(state.range(0));
    const bool readBefore = state.range(1) != 0;
    TempPrefix prefix(keys);
    const fs::path file = prefix.root() / "system.reg";
    const double fileSize = double(fs::file_size(file));
    const std::string original = file.string() + ".original";
    fs::copy_file(file, original);
    double peak = 0, load = 0, change = 0, write = 0, cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(original, file, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            const CleanFigures figures = cleanOnce(prefix.root(), keys, readBefore);
            (void)!::write(pipeFds[1], &figures, sizeof figures);
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        CleanFigures figures;
        const bool got = ::read(pipeFds[0], &figures, sizeof figures) == sizeof figures;
        ::close(pipeFds[0]);
        int status = 0;
        struct rusage usage {};
        ::wait4(child, &status, 0, &usage);
        if (!got || !figures.ok) {
            state.SkipWithError("the clean failed");
            break;
        }
        state.SetIterationTime(figures.loadSeconds + figures.changeSeconds + figures.writeSeconds);
        peak = std::max(peak, double(usage.ru_maxrss) * 1024);
        // The machine may be shared: the processor time says what the clean itself took.
        cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        load = figures.loadSeconds;
        change = figures.changeSeconds;
        write = figures.writeSeconds;
    }
    state.counters["file_MB"] = fileSize / 1e6;
    state.counters["load_s"] = load;
    state.counters["change_s"] = change;
    state.counters["write_s"] = write;
    state.counters["cpu_s"] = cpu;
    state.counters["peak_rss_MB"] = peak / 1e6;
    state.counters["peak_per_file_size"] = peak / fileSize;
}
// About 21.7 MB and 218 MB; the file opened first by the clean, or read before it.
BENCHMARK(BM_Clean)
    ->ArgNames({"keys", "read_before"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
