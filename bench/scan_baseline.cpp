// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a quiet scan: walks a tree twice (a counting pass and a scanning pass) and
// hashes the first 10240 bytes of every file with an extension the filter accepts. The scan
// benchmark compares the program against it.
//
// With --threads N the scanning pass hands the files to N threads that open, read and hash
// them in whatever order they finish: the limit of the machine for the same work with N
// threads (two: the processors' limit on a warm cache; many: the disk's with that many
// reads in flight on a cold one). Nothing is reported, so nothing waits for order.

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

const char* const kExtensions[] = {".com", ".exe", ".dll", ".sys", ".vxd", ".ocx",
                                   ".reg", ".ini", ".bin", ".drv", ".scr", ".cpl",
                                   ".bat", ".vbs", ".shs", ".htm", ".html"};

bool accepted(const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (!dot) return false;
    for (const char* e : kExtensions) {
        if (strcasecmp(dot, e) == 0) return true;
    }
    return false;
}

void hashHead(const std::string& path) {
    char buffer[10241];
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    const ssize_t n = read(fd, buffer, 10240);
    close(fd);
    if (n <= 0) return;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(buffer, static_cast<size_t>(n) + 1, digest, &length, EVP_md5(), nullptr);
}

// Files of the scanning pass waiting for a hashing thread, in batches: one lock per batch.
class Queue {
  public:
    static constexpr size_t kBatch = 16;
    static constexpr size_t kMaxBatches = 64;  // bounds memory like the program's ring

    void push(std::vector<std::string> batch) {
        std::unique_lock lock(mutex_);
        notFull_.wait(lock, [&] { return batches_.size() < kMaxBatches; });
        batches_.push_back(std::move(batch));
        notEmpty_.notify_one();
    }
    bool pop(std::vector<std::string>& batch) {
        std::unique_lock lock(mutex_);
        notEmpty_.wait(lock, [&] { return !batches_.empty() || closed_; });
        if (batches_.empty()) return false;
        batch = std::move(batches_.front());
        batches_.pop_front();
        notFull_.notify_one();
        return true;
    }
    void close() {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        notEmpty_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable notEmpty_, notFull_;
    std::deque<std::vector<std::string>> batches_;
    bool closed_ = false;
};

struct Scan {
    Queue* queue = nullptr;  // null: hash on the walking thread
    std::vector<std::string> batch;

    void file(std::string path) {
        if (!queue) {
            hashHead(path);
            return;
        }
        batch.push_back(std::move(path));
        if (batch.size() == Queue::kBatch) queue->push(std::exchange(batch, {}));
    }
};

long walk(const std::string& folder, Scan* scan) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    long files = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string path = folder + "/" + entry->d_name;
        if (entry->d_type == DT_DIR) {
            files += walk(path, scan);
        } else if (entry->d_type == DT_REG) {
            ++files;
            if (scan && accepted(entry->d_name)) scan->file(std::move(path));
        }
    }
    closedir(dir);
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned threads = 0;
    bool usable = argc == 2;
    if (argc == 4 && std::strcmp(argv[1], "--threads") == 0) {
        threads = static_cast<unsigned>(std::atoi(argv[2]));
        usable = threads > 0;
        argv += 2;
        argc -= 2;
    }
    if (!usable) {
        std::fprintf(stderr, "usage: scan_baseline [--threads N] FOLDER\n");
        return 2;
    }
    const long counted = walk(argv[1], nullptr);
    Queue queue;
    Scan scan;
    std::vector<std::thread> hashers;
    if (threads > 0) {
        scan.queue = &queue;
        for (unsigned i = 0; i < threads; ++i) {
            hashers.emplace_back([&queue] {
                std::vector<std::string> batch;
                while (queue.pop(batch)) {
                    for (const std::string& path : batch) hashHead(path);
                }
            });
        }
    }
    const long scanned = walk(argv[1], &scan);
    if (scan.queue) {
        if (!scan.batch.empty()) queue.push(std::move(scan.batch));
        queue.close();
        for (std::thread& t : hashers) t.join();
    }
    std::printf("%ld files counted, %ld walked\n", counted, scanned);
    return 0;
}
