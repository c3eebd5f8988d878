// SPDX-License-Identifier: GPL-3.0-or-later
// The pooled walk: files handed to the fingerprint workers as the walk meets them, their
// results looked up and reported on this thread in the walk's order, and whatever else the
// walk tells held back behind the files met before it.

#include <fcntl.h>

#include <utility>

#include "components/fileiterator.h"
#include "scan/scanengine.h"

namespace velmora {

void ScanEngine::submitPooled(const std::string& path) {
    const HeadCheck check = std::exchange(pendingCheck_, HeadCheck::Always);
    FingerprintJob& job = walkPool_->next();
    const size_t slash = path.rfind('\\');
    const int listed = slash == std::string::npos
                           ? -1
                           : walker_->CurrentFolderFd(std::string_view(path).substr(0, slash));
    if (listed >= 0) {
        // One duplicate of the folder's descriptor serves all its files, however long the
        // workers take over them after the walk has moved on.
        if (!listedFolder_ || listedFolderSerial_ != walker_->FolderSerial()) {
            listedFolder_ =
                std::make_shared<const platform::UniqueFd>(::fcntl(listed, F_DUPFD_CLOEXEC, 0));
            listedFolderSerial_ = walker_->FolderSerial();
        }
    }
    if (listed >= 0 && listedFolder_->valid()) {
        job.folder = listedFolder_;
        job.name.assign(path, slash + 1);
        job.listedRegular = walker_->CurrentFileListedRegular();
    } else if (!cachedHostInto(path, job.host)) {
        settlePending();
        scanChecked(path, check);
        return;
    }
    job.path = path;
    job.check = check;
    walkPool_->submit();
}

void ScanEngine::deliverPooled(FingerprintJob& job) {
    switch (job.outcome) {
        case HeadOutcome::Fingerprinted:
            fingerprinttext_ = job.fingerprint;
            lookup_.forEachMatch(fingerprinttext_,
                                 [&](int trojanIndex) { reportFound(trojanIndex, job.path); });
            break;
        case HeadOutcome::NotOpened:
            // The name may differ in case from the file's: the full lookup, and the problem
            // block when that fails too, are the one-thread path's.
            scanChecked(job.path, job.check);
            break;
        case HeadOutcome::NothingRead:
        case HeadOutcome::NoProgram:
            break;
    }
}

void ScanEngine::tellInOrder(std::function<void()> event) {
    if (walkPool_) {
        walkPool_->defer(std::move(event));
    } else {
        event();
    }
}

void ScanEngine::runScanWalk() {
    const unsigned threads = fingerprintWorkers(options_.fingerprintworkers);
    if (threads <= 1) {
        walker_->Execute();
        return;
    }
    // The scanning thread is the last of the threads: it fingerprints while the ring is full.
    // Sized for the disk, not the processors: on a cold cache most workers wait for a read.
    const unsigned workers = poolWorkers(threads);
    if (!pool_ || pool_->workers() != workers) {
        pool_ = std::make_unique<FingerprintPool>(
            workers, threads - 1, [this](FingerprintJob& job) { deliverPooled(job); });
    }
    pendingCheck_ = HeadCheck::Always;
    walkPool_ = pool_.get();
    try {
        walker_->Execute();
    } catch (...) {
        endPooledWalk(true);
        throw;
    }
    endPooledWalk(false);
}

void ScanEngine::endPooledWalk(bool quietly) {
    FingerprintPool& pool = *std::exchange(walkPool_, nullptr);
    listedFolder_.reset();
    // A stop ends the scan within one file: what no worker has begun is left alone.
    if (cancelled_) pool.dropUnstarted();
    try {
        pool.drain();
    } catch (...) {
        // Whatever its receivers throw, the pool is left empty: nothing of this walk may
        // surface in the next. The first error is passed on, unless the walk failed first.
        while (!pool.empty()) {
            try {
                pool.drain();
            } catch (...) {
            }
        }
        if (!quietly) throw;
    }
}

}  // namespace velmora
