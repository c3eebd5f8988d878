// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fingerprints computed on worker threads while the walk goes on, handed back on the
// scanning thread in the order the files were given. Opening a file, reading its head and
// the MD5 are most of a scan's time and need nothing but the host path, so they are the
// part that runs beside the walk; the lookup and every report stay on the scanning thread.
//
// A fixed ring of jobs: the scanning thread fills the next free job and publishes it,
// workers claim published jobs in order, and the oldest job is delivered once it is done.
// Everything else the walk has to tell (a folder entered, a problem) is deferred behind the
// jobs given before it, so that nobody sees a difference in order.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "scan/fingerprint.h"

namespace velmora {

// When a file is fingerprinted: always, or only when its head shows a program (the check
// for hidden executables, made on the same read as the fingerprint).
enum class HeadCheck : uint8_t { Always, IfMz, IfMzOrElf };

// What the head of a file read by a worker showed.
enum class HeadOutcome : uint8_t { Fingerprinted, NotOpened, NothingRead, NoProgram };

// Opens the host file, reads its head with one call, applies the check and fingerprints it.
// Runs on any thread.
HeadOutcome fingerprintHostFile(const std::string& host, HeadCheck check, std::string& text);
// The same for a file opened already (invalid: it could not be).
HeadOutcome fingerprintOpened(const platform::UniqueFd& fd, HeadCheck check, std::string& text);

struct FingerprintJob {
    std::string path;  // the Windows path, as the walk named it
    // The file on the host: `name` in the open `folder` when there is one (no path to
    // resolve again), else the path `host`.
    std::shared_ptr<const platform::UniqueFd> folder;
    std::string name;
    bool listedRegular = false;  // the listing showed `name` as a regular file, not a link
    std::string host;
    HeadCheck check = HeadCheck::Always;
    HeadOutcome outcome = HeadOutcome::NothingRead;
    std::string fingerprint;  // 32 hexadecimal digits when Fingerprinted
};

class FingerprintPool {
  public:
    // Called on the scanning thread with every job, in the order they were submitted.
    using Deliver = std::function<void(FingerprintJob&)>;

    // `workers` threads, of which the first `lookouts` keep looking for work a moment before
    // they sleep; the rest are there for reads that wait for the disk, and sleep at once.
    FingerprintPool(unsigned workers, unsigned lookouts, Deliver deliver);
    ~FingerprintPool();
    FingerprintPool(const FingerprintPool&) = delete;
    FingerprintPool& operator=(const FingerprintPool&) = delete;

    // The rest is for the scanning thread only.

    // The job to fill before submit(); when every job is taken the oldest is delivered
    // first, so the ring bounds the memory of any walk.
    FingerprintJob& next();
    void submit();
    // Runs `event` after the jobs submitted so far are delivered (at once when none wait).
    void defer(std::function<void()> event);
    // Delivers every job and event, in order.
    void drain();
    // A stop: jobs no worker has begun are dropped; the rest are still delivered by drain().
    void dropUnstarted();
    bool empty() const { return delivered_ == submitted_ && events_.empty(); }
    unsigned workers() const { return static_cast<unsigned>(threads_.size()); }

  private:
    struct Slot {
        FingerprintJob job;
        std::atomic<bool> done{false};
        bool dropped = false;
    };
    void work(bool lookout);
    bool claim(uint64_t& seq);
    bool awaitWork() const;
    void run(uint64_t seq);
    void wakeWorkers(bool always);
    void deliverOldest();
    void deliverEventsDue();
    Slot& slot(uint64_t seq) { return slots_[seq & mask_]; }

    std::vector<Slot> slots_;
    uint64_t mask_ = 0;
    Deliver deliver_;
    // Job numbers: submitted_ and delivered_ belong to the scanning thread; published_ is
    // what workers may claim, claimed_ the next one to claim.
    uint64_t submitted_ = 0;
    uint64_t delivered_ = 0;
    std::atomic<uint64_t> published_{0};
    std::atomic<uint64_t> claimed_{0};
    // Events, each with the number of jobs to deliver before it.
    std::deque<std::pair<uint64_t, std::function<void()>>> events_;

    // Sleeping: workers with nothing to claim, and the scanning thread waiting for a job.
    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable jobDone_;
    std::atomic<int> idle_{0};
    // Workers woken and not yet up: changed under mutex_, read without it for a quick no.
    std::atomic<unsigned> waking_{0};
    std::atomic<uint64_t> awaited_{~uint64_t{0}};
    bool stopping_ = false;  // guarded by mutex_
    std::vector<std::thread> threads_;
};

// The threads that fingerprint in a pooled walk: the processors this process may run on, at
// most `limit`. The scanning thread is one of them (it fingerprints while the ring is full),
// so a pool has one worker fewer; one means no pool at all.
unsigned fingerprintWorkers(int limit);
// The workers of a pool for `threads` fingerprinting threads: enough besides the scanning
// thread to keep kScanReadsInFlight reads in flight, and at least one per processor.
unsigned poolWorkers(unsigned threads);

}  // namespace velmora
