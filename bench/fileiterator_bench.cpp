// SPDX-License-Identifier: GPL-3.0-or-later
// The file iterator's walk: a wide tree as a drive holds it, and a deep chain, whose names
// grow with every level.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "components/fileiterator.h"
#include "environment/prefix.h"
#include "platform/files.h"

namespace fs = std::filesystem;
using velmora::TFileInfo;
using velmora::TFileIterator;

namespace {

void touch(int folderFd, const std::string& name) {
    int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) ::close(fd);
}

// A prefix whose C:\tree is filled by `fill` (given the open folder), removed at the end.
class BenchTree {
  public:
    template <typename Fill>
    explicit BenchTree(Fill fill) {
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        base_ = fs::canonical(pattern);
        if (velmora::platform::Prefix::createIfMissing(base_ / "prefix")) std::abort();
        fs::path tree = base_ / "prefix" / "drive_c" / "tree";
        fs::create_directories(tree);
        int fd = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) std::abort();
        fill(fd);
        ::close(fd);
    }
    ~BenchTree() { velmora::platform::removeHostTree(base_); }
    velmora::platform::Prefix prefix() const { return velmora::platform::Prefix(base_ / "prefix"); }

  private:
    fs::path base_;
};

void walk(benchmark::State& state, const BenchTree& tree) {
    TFileIterator it(tree.prefix());
    it.SetRootFolder("C:\\tree");
    it.SetOptions({velmora::fiPath, velmora::fiRecurseFolders});
    int64_t files = 0;
    it.OnAddFile = [&](const std::string& name, const TFileInfo&) {
        benchmark::DoNotOptimize(name.data());
        ++files;
    };
    for (auto _ : state) it.Execute();
    state.SetItemsProcessed(files);
}

void BM_WalkWideTree(benchmark::State& state) {
    const int folders = static_cast<int>(state.range(0));
    BenchTree tree([folders](int root) {
        for (int f = 0; f < folders; ++f) {
            std::string name = "Folder" + std::to_string(f);
            ::mkdirat(root, name.c_str(), 0755);
            int fd = ::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY);
            for (int i = 0; i < 100; ++i) touch(fd, "File" + std::to_string(i) + ".exe");
            ::close(fd);
        }
    });
    walk(state, tree);
}
BENCHMARK(BM_WalkWideTree)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

// A file at every level of a chain: each name is as long as the chain is deep there.
void BM_WalkDeepChain(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    BenchTree tree([depth](int root) {
        int fd = ::dup(root);
        for (int level = 0; level < depth; ++level) {
            touch(fd, "f.exe");
            ::mkdirat(fd, "d", 0755);
            int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        ::close(fd);
    });
    walk(state, tree);
}
BENCHMARK(BM_WalkDeepChain)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
