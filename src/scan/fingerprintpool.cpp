// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/fingerprintpool.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/files.h"
#include "platform/limits.h"
#include "platform/system.h"

namespace velmora {

namespace {

// Workers are woken once this many jobs wait unclaimed, not for every job: one wake-up per
// file would cost a system call per file on each side.
constexpr uint64_t kWakeBatch = 8;
// How long an idle worker keeps looking for work before it sleeps.
constexpr std::chrono::microseconds kLookOut{50};

void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

bool showsProgram(const char* head, size_t n, HeadCheck check) {
    const bool mz = n >= 2 && head[0] == 'M' && head[1] == 'Z';
    switch (check) {
        case HeadCheck::Always:
            return true;
        case HeadCheck::IfMz:
            return mz;
        case HeadCheck::IfMzOrElf:
            return mz || (n >= 4 && head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' &&
                          head[3] == 'F');
    }
    return false;
}

}  // namespace

HeadOutcome fingerprintHostFile(const std::string& host, HeadCheck check, std::string& text) {
    return fingerprintOpened(platform::openHostForRead(host), check, text);
}

HeadOutcome fingerprintOpened(const platform::UniqueFd& fd, HeadCheck check, std::string& text) {
    if (!fd.valid()) return HeadOutcome::NotOpened;
    std::array<char, kFingerprintBytes + 1> buffer;  // fingerprintOfHead ends the text
    ssize_t n;
    do {
        n = ::read(fd.get(), buffer.data(), kFingerprintBytes);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return HeadOutcome::NothingRead;
    if (!showsProgram(buffer.data(), static_cast<size_t>(n), check)) return HeadOutcome::NoProgram;
    auto fingerprint = fingerprintOfHead(buffer.data(), static_cast<size_t>(n));
    if (!fingerprint) return HeadOutcome::NothingRead;
    text = std::move(*fingerprint);
    return HeadOutcome::Fingerprinted;
}

unsigned fingerprintWorkers(int limit) {
    const unsigned processors = platform::usableProcessors();
    return std::max(1u, std::min(processors, static_cast<unsigned>(std::max(limit, 1))));
}

unsigned poolWorkers(unsigned threads) {
    return std::max(threads, kScanReadsInFlight) - 1;
}

FingerprintPool::FingerprintPool(unsigned workers, unsigned lookouts, Deliver deliver)
    : deliver_(std::move(deliver)) {
    workers = std::max(1u, workers);
    size_t size = 1;
    // The scanning thread works on the ring as well when it is full; each worker has a few
    // jobs ahead, so that a read in flight never leaves another waiting for a slot.
    while (size < (workers + 1) * kFingerprintJobsPerWorker) size <<= 1;
    slots_ = std::vector<Slot>(size);
    mask_ = size - 1;
    threads_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        threads_.emplace_back([this, lookout = i < lookouts] {
            // Named for top -H and the debugger.
            ::pthread_setname_np(::pthread_self(), "fingerprint");
            work(lookout);
        });
    }
}

FingerprintPool::~FingerprintPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

bool FingerprintPool::claim(uint64_t& seq) {
    uint64_t next = claimed_.load(std::memory_order_relaxed);
    while (next < published_.load(std::memory_order_acquire)) {
        if (claimed_.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel)) {
            seq = next;
            return true;
        }
    }
    return false;
}

void FingerprintPool::run(uint64_t seq) {
    Slot& s = slot(seq);
    FingerprintJob& job = s.job;
    if (!s.dropped) {
        if (!job.folder) {
            job.outcome = fingerprintHostFile(job.host, job.check, job.fingerprint);
        } else {
            const int folder = job.folder->get();
            job.outcome =
                fingerprintOpened(job.listedRegular ? platform::openListedFileAt(folder, job.name)
                                                    : platform::openAtForRead(folder, job.name),
                                  job.check, job.fingerprint);
        }
    }
    s.done.store(true, std::memory_order_seq_cst);
    // The scanning thread sleeps only on the job it needs; tell it when that one is done.
    if (awaited_.load(std::memory_order_seq_cst) == seq) {
        const std::lock_guard lock(mutex_);
        jobDone_.notify_one();
    }
}

void FingerprintPool::work(bool lookout) {
    for (;;) {
        uint64_t seq;
        if (claim(seq)) {
            // Pass the wake-up on before the read, which may wait for the disk.
            wakeWorkers(false);
            run(seq);
            continue;
        }
        // The walk hands out the next file within microseconds: a short look-out is far
        // cheaper than falling asleep and being woken for it.
        if (lookout && awaitWork()) continue;
        std::unique_lock lock(mutex_);
        // Counted as idle before looking again: a job published after the look sees the
        // count and wakes us.
        idle_.fetch_add(1, std::memory_order_seq_cst);
        while (!stopping_ && claimed_.load(std::memory_order_seq_cst) >=
                                 published_.load(std::memory_order_seq_cst)) {
            workAvailable_.wait(lock);
            if (waking_ > 0) --waking_;
        }
        idle_.fetch_sub(1, std::memory_order_seq_cst);
        if (stopping_) return;
    }
}

bool FingerprintPool::awaitWork() const {
    const auto until = std::chrono::steady_clock::now() + kLookOut;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (claimed_.load(std::memory_order_relaxed) <
                published_.load(std::memory_order_relaxed)) {
                return true;
            }
            pause();
        }
        if (std::chrono::steady_clock::now() >= until) return false;
    }
}

void FingerprintPool::wakeWorkers(bool always) {
    if (idle_.load(std::memory_order_seq_cst) == 0) return;
    const uint64_t waiting =
        published_.load(std::memory_order_relaxed) - claimed_.load(std::memory_order_relaxed);
    if (waiting == 0 || (!always && waiting < kWakeBatch)) return;
    // One worker at a time is woken, and it passes the wake-up on while work is left over:
    // on a warm cache the queue empties before many are up, and a wake-up per file on each
    // side would cost more than the reads.
    if (waking_.load(std::memory_order_relaxed) > 0) return;
    const std::lock_guard lock(mutex_);
    // Only a worker that sleeps and has not been woken yet can take this one.
    if (waking_ > 0 || static_cast<unsigned>(idle_.load(std::memory_order_relaxed)) == 0) return;
    ++waking_;
    workAvailable_.notify_one();
}

FingerprintJob& FingerprintPool::next() {
    if (submitted_ - delivered_ == slots_.size()) deliverOldest();
    Slot& s = slot(submitted_);
    s.done.store(false, std::memory_order_relaxed);
    s.dropped = false;
    return s.job;
}

void FingerprintPool::submit() {
    ++submitted_;
    published_.store(submitted_, std::memory_order_seq_cst);
    wakeWorkers(false);
}

void FingerprintPool::deliverOldest() {
    deliverEventsDue();
    const uint64_t seq = delivered_;
    Slot& s = slot(seq);
    if (!s.done.load(std::memory_order_acquire)) {
        wakeWorkers(true);
        // Rather than wait, the scanning thread does jobs itself while any are unclaimed.
        uint64_t mine;
        while (!s.done.load(std::memory_order_acquire) && claim(mine)) run(mine);
        if (!s.done.load(std::memory_order_acquire)) {
            std::unique_lock lock(mutex_);
            awaited_.store(seq, std::memory_order_seq_cst);
            while (!s.done.load(std::memory_order_seq_cst)) jobDone_.wait(lock);
            awaited_.store(~uint64_t{0}, std::memory_order_relaxed);
        }
    }
    // Delivered even when the receiver throws: the job is gone either way, and its folder
    // is let go.
    struct Advance {
        uint64_t& delivered;
        FingerprintJob& job;
        ~Advance() {
            ++delivered;
            job.folder.reset();
        }
    } advance{delivered_, s.job};
    if (!s.dropped) deliver_(s.job);
}

void FingerprintPool::deliverEventsDue() {
    while (!events_.empty() && events_.front().first <= delivered_) {
        const std::function<void()> event = std::move(events_.front().second);
        events_.pop_front();
        event();
    }
}

void FingerprintPool::defer(std::function<void()> event) {
    if (delivered_ == submitted_ && events_.empty()) {
        event();
        return;
    }
    events_.emplace_back(submitted_, std::move(event));
    // A long run of folders without files must not pile events up behind a few jobs.
    if (events_.size() >= slots_.size()) drain();
}

void FingerprintPool::drain() {
    while (delivered_ < submitted_) deliverOldest();
    deliverEventsDue();
}

void FingerprintPool::dropUnstarted() {
    // Claiming what is left keeps workers away from it.
    uint64_t seq;
    while (claim(seq)) {
        slot(seq).dropped = true;
        slot(seq).done.store(true, std::memory_order_release);
    }
}

}  // namespace velmora
