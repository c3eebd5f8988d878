// SPDX-License-Identifier: GPL-3.0-or-later
// Listing a folder and turning Windows paths into host paths: the scanner's hot path.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "environment/paths.h"
#include "environment/prefix.h"
#include "platform/files.h"

namespace fs = std::filesystem;
using namespace velmora::platform;

namespace {

// A prefix whose C:\data holds `count` small files, removed again at the end.
class BenchPrefix {
  public:
    // mkdtemp gives each benchmark its own folder; a failure to make it or the prefix aborts,
    // since no result would mean anything without the files.
    explicit BenchPrefix(int count) {
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        base_ = fs::canonical(pattern);
        if (Prefix::createIfMissing(base_ / "prefix")) std::abort();
        // The files go in "Data", so a lookup of C:\Data matches exactly and one of C:\DATA
        // matches only by ignoring case.
        data_ = base_ / "prefix" / "drive_c" / "Data";
        fs::create_directories(data_);
        for (int i = 0; i < count; ++i) {
            // Files File0.exe to File{count-1}.exe are created empty: only their names matter to
            // listing and lookup.
            int fd = ::open((data_ / ("File" + std::to_string(i) + ".exe")).c_str(),
                            O_WRONLY | O_CREAT, 0644);
            if (fd >= 0) ::close(fd);
        }
    }
    // Removes the whole temporary folder, prefix included.
    ~BenchPrefix() { removeHostTree(base_); }
    Prefix prefix() const { return Prefix(base_ / "prefix"); }
    const fs::path& data() const { return data_; }

  private:
    fs::path base_;
    fs::path data_;
};

void BM_DirSearch(benchmark::State& state) {
    // range(0) is the file count: 1000 or 10000.
    BenchPrefix env(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        DirSearch search(env.data());
        DirEntry entry;
        int64_t n = 0;
        while (search.next(entry)) ++n;
        benchmark::DoNotOptimize(n);
    }
    // Items are files listed, so the rate reads as files per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DirSearch)->Arg(1000)->Arg(10000);

void BM_HostPathExact(benchmark::State& state) {
    BenchPrefix env(1000);
    Prefix prefix = env.prefix();
    // File500.exe exists among the 1000 files, and the case matches, so no folder read is needed.
    for (auto _ : state) benchmark::DoNotOptimize(hostPath(prefix, "C:\\Data\\File500.exe"));
}
BENCHMARK(BM_HostPathExact);

// A name in another case makes each lookup read the folder.
void BM_HostPathIgnoringCase(benchmark::State& state) {
    BenchPrefix env(static_cast<int>(state.range(0)));
    Prefix prefix = env.prefix();
    // Upper case against the files' mixed case, so each call must search the 1000-entry folder for
    // a match.
    for (auto _ : state) benchmark::DoNotOptimize(hostPath(prefix, "C:\\DATA\\FILE500.EXE"));
}
BENCHMARK(BM_HostPathIgnoringCase)->Arg(1000);

}  // namespace
