// SPDX-License-Identifier: GPL-3.0-or-later
// The fingerprint pool hands back every job and event in the order it was given, with as
// many workers as asked whatever the processors, and whether they look out for work or
// sleep at once as the workers for reads in flight do.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "scan/fingerprintpool.h"
#include "support/tempfolder.h"
#include "support/testdatabase.h"
#include "support/testprefix.h"

namespace fs = std::filesystem;

namespace velmora::test {
namespace {

// Each pool configuration must hand the receiver every job and every deferred event in exactly the
// order they were given, whatever the worker count.
TEST(FingerprintPoolTest, DeliversJobsAndEventsInTheOrderGiven) {
    TempFolder folder;
    std::vector<std::string> files;
    // Every seventh file (i = 0, 7, 14, …) is empty, so that some expected entries end in " -"
    // rather than a fingerprint.
    for (int i = 0; i < 300; ++i) {
        const fs::path file = folder.path() / ("f" + std::to_string(i));
        writeHostFile(file, i % 7 == 0 ? "" : "MZ content " + std::to_string(i));
        files.push_back(file.string());
    }
    const struct {
        unsigned workers, lookouts;
    } pools[] = {{1, 1}, {2, 2}, {5, 1}, {31, 1}, {4, 0}};
    for (const auto [workers, lookouts] : pools) {
        std::vector<std::string> delivered;
        {
            // The receiver runs once per delivered job, so the order of entries in delivered is
            // the delivery order.
            FingerprintPool pool(workers, lookouts, [&](FingerprintJob& job) {
                delivered.push_back(job.path + (job.outcome == HeadOutcome::Fingerprinted
                                                    ? " " + job.fingerprint
                                                    : " -"));
            });
            std::vector<std::string> expected;
            for (size_t i = 0; i < files.size(); ++i) {
                // Events at i = 0, 50, …, 250 (six in all) are deferred just before that file's
                // job, so the pool has to release each one between the jobs around it, not when it
                // is called; i is captured by value because the lambda runs later.
                if (i % 50 == 0) {
                    pool.defer([&, i] { delivered.push_back("event " + std::to_string(i)); });
                    expected.push_back("event " + std::to_string(i));
                }
                // next() gives a slot to fill in place, and the fields have to be set before
                // submit() hands it over.
                FingerprintJob& job = pool.next();
                job.path = files[i];
                job.host = files[i];
                job.check = HeadCheck::Always;
                pool.submit();
                std::string text;
                // The expected text comes from the same function the workers call, run here on the
                // test's own thread.
                const bool printed = fingerprintHostFile(files[i], HeadCheck::Always, text) ==
                                     HeadOutcome::Fingerprinted;
                expected.push_back(files[i] + (printed ? " " + text : " -"));
            }
            // drain() returns only after every submitted job and event has been delivered, so the
            // comparison that follows sees all of them.
            pool.drain();
            EXPECT_TRUE(pool.empty());
            EXPECT_EQ(delivered, expected) << workers << " workers, " << lookouts << " look out";
        }
    }
}

TEST(FingerprintPoolTest, HeadChecksAndFilesThatCannotBeRead) {
    TempFolder folder;
    const struct {
        std::string content;
        HeadCheck check;
        HeadOutcome outcome;
    } cases[] = {
        {"MZ program", HeadCheck::IfMz, HeadOutcome::Fingerprinted},
        {"\x7f"
         "ELF binary",
         HeadCheck::IfMz, HeadOutcome::NoProgram},
        {"\x7f"
         "ELF binary",
         HeadCheck::IfMzOrElf, HeadOutcome::Fingerprinted},
        {"M", HeadCheck::IfMz, HeadOutcome::NoProgram},
        {"plain text", HeadCheck::IfMzOrElf, HeadOutcome::NoProgram},
        {"plain text", HeadCheck::Always, HeadOutcome::Fingerprinted},
        {"", HeadCheck::Always, HeadOutcome::NothingRead},
    };
    for (const auto& c : cases) {
        const fs::path file = folder.path() / "file";
        writeHostFile(file, c.content);
        std::string text;
        EXPECT_EQ(fingerprintHostFile(file.string(), c.check, text), c.outcome) << c.content;
        if (c.outcome == HeadOutcome::Fingerprinted) {
            EXPECT_EQ(text, fingerprintOf(c.content));
        }
    }
    // A missing path, a FIFO with no writer and a folder all give NotOpened, and the FIFO call has
    // to return rather than wait for a writer.
    std::string text;
    EXPECT_EQ(fingerprintHostFile((folder.path() / "missing").string(), HeadCheck::Always, text),
              HeadOutcome::NotOpened);
    ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0644), 0);
    EXPECT_EQ(fingerprintHostFile((folder.path() / "fifo").string(), HeadCheck::Always, text),
              HeadOutcome::NotOpened);
    EXPECT_EQ(fingerprintHostFile(folder.path().string(), HeadCheck::Always, text),
              HeadOutcome::NotOpened);
}

// Two workers with two lookouts get 1000 jobs for one small file, and the stop then comes while
// some may still be queued.
TEST(FingerprintPoolTest, AStopDropsWhatNoWorkerBegan) {
    TempFolder folder;
    const fs::path file = folder.path() / "f";
    writeHostFile(file, "MZ");
    int delivered = 0;
    FingerprintPool pool(2, 2, [&](FingerprintJob&) { ++delivered; });
    for (int i = 0; i < 1000; ++i) {
        FingerprintJob& job = pool.next();
        job.host = file.string();
        pool.submit();
    }
    pool.dropUnstarted();
    pool.drain();
    EXPECT_TRUE(pool.empty());
    // Whatever was begun is delivered, whatever was not is not; the ring bounds the rest.
    EXPECT_GE(delivered, 1000 - 64);
    EXPECT_LE(delivered, 1000);
    // The next walk starts clean.
    const int before = delivered;
    pool.next().host = file.string();
    pool.submit();
    pool.drain();
    EXPECT_EQ(delivered, before + 1);
}

// A worker held in the open of its file, where the kernel waits for a permission answer, has
// begun its job for certain, and the jobs behind it have not: a stop drops exactly those.
TEST(FingerprintPoolTest, AStopDropsExactlyWhatNoWorkerBegan) {
    // FAN_CLASS_CONTENT allows permission events, which let the test block a worker inside open()
    // until it answers.
    const int watch = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (watch < 0) {
        GTEST_SKIP() << "no fanotify permission events here to hold a worker (needs root with "
                        "CAP_SYS_ADMIN): "
                     << std::strerror(errno);
    }
    // Closes the fanotify descriptor on every way out, including the early returns of the ASSERTs
    // below.
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closeWatch{watch};
    TempFolder folder;
    const fs::path held = folder.path() / "held";
    writeHostFile(held, "MZ held");
    // Only opens of the held file wait for an answer, so the other jobs' files open without
    // blocking.
    ASSERT_EQ(::fanotify_mark(watch, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, held.c_str()), 0)
        << std::strerror(errno);
    std::vector<std::string> delivered;
    FingerprintPool pool(1, 1, [&](FingerprintJob& job) { delivered.push_back(job.host); });
    // Fewer jobs than the ring holds, so that none is delivered before the stop; enough that
    // a sleeping worker is woken for them.
    for (int i = 0; i < 20; ++i) {
        const fs::path file = folder.path() / ("f" + std::to_string(i));
        // Job 0 uses the held file, so no f0 is written.
        if (i > 0) writeHostFile(file, "MZ " + std::to_string(i));
        FingerprintJob& job = pool.next();
        job.host = (i == 0 ? held : file).string();
        pool.submit();
    }
    // The one worker takes the first job and waits in its open.
    pollfd ready{watch, POLLIN, 0};
    // An event here means the single worker is inside open() for job 0, so that job has begun and
    // the 19 behind it have not.
    ASSERT_EQ(::poll(&ready, 1, 30'000), 1) << "no worker opened the first file";
    fanotify_event_metadata event{};
    // The event carries a descriptor of its own on the held file, which is closed once the answer
    // is written.
    ASSERT_EQ(::read(watch, &event, sizeof event), static_cast<ssize_t>(sizeof event));
    // The stop comes while the worker is still blocked, so it can drop only jobs 1 through 19.
    pool.dropUnstarted();
    const fanotify_response allow{event.fd, FAN_ALLOW};
    // FAN_ALLOW lets the worker's open succeed, so it finishes job 0 and its delivery follows.
    ASSERT_EQ(::write(watch, &allow, sizeof allow), static_cast<ssize_t>(sizeof allow));
    ::close(event.fd);
    pool.drain();
    EXPECT_TRUE(pool.empty());
    EXPECT_EQ(delivered, std::vector<std::string>{held.string()});
}

// The receiver throws on the job whose path is "3", and that job is lost while the jobs after it
// still arrive in order.
TEST(FingerprintPoolTest, AReceiverThatThrowsLeavesTheRestInOrder) {
    TempFolder folder;
    const fs::path file = folder.path() / "f";
    writeHostFile(file, "MZ");
    std::vector<std::string> delivered;
    FingerprintPool pool(2, 2, [&](FingerprintJob& job) {
        if (job.path == "3") throw std::runtime_error("receiver failed");
        delivered.push_back(job.path);
    });
    for (int i = 0; i < 6; ++i) {
        FingerprintJob& job = pool.next();
        job.path = std::to_string(i);
        job.host = file.string();
        pool.submit();
    }
    // The first drain rethrows the receiver's exception, and a second drain has to resume delivery
    // from job 4.
    EXPECT_THROW(pool.drain(), std::runtime_error);
    pool.drain();
    EXPECT_TRUE(pool.empty());
    EXPECT_EQ(delivered, (std::vector<std::string>{"0", "1", "2", "4", "5"}));
}

}  // namespace
}  // namespace velmora::test
