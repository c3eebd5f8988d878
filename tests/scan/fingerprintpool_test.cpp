// SPDX-License-Identifier: GPL-3.0-or-later
// The fingerprint pool hands back every job and event in the order it was given, with as
// many workers as asked whatever the processors, and whether they look out for work or
// sleep at once as the workers for reads in flight do.

#include <gtest/gtest.h>
#include <sys/stat.h>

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

TEST(FingerprintPoolTest, DeliversJobsAndEventsInTheOrderGiven) {
    TempFolder folder;
    std::vector<std::string> files;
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
            FingerprintPool pool(workers, lookouts, [&](FingerprintJob& job) {
                delivered.push_back(job.path + (job.outcome == HeadOutcome::Fingerprinted
                                                    ? " " + job.fingerprint
                                                    : " -"));
            });
            std::vector<std::string> expected;
            for (size_t i = 0; i < files.size(); ++i) {
                if (i % 50 == 0) {
                    pool.defer([&, i] { delivered.push_back("event " + std::to_string(i)); });
                    expected.push_back("event " + std::to_string(i));
                }
                FingerprintJob& job = pool.next();
                job.path = files[i];
                job.host = files[i];
                job.check = HeadCheck::Always;
                pool.submit();
                std::string text;
                const bool printed = fingerprintHostFile(files[i], HeadCheck::Always, text) ==
                                     HeadOutcome::Fingerprinted;
                expected.push_back(files[i] + (printed ? " " + text : " -"));
            }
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
    std::string text;
    EXPECT_EQ(fingerprintHostFile((folder.path() / "missing").string(), HeadCheck::Always, text),
              HeadOutcome::NotOpened);
    ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0644), 0);
    EXPECT_EQ(fingerprintHostFile((folder.path() / "fifo").string(), HeadCheck::Always, text),
              HeadOutcome::NotOpened);
    EXPECT_EQ(fingerprintHostFile(folder.path().string(), HeadCheck::Always, text),
              HeadOutcome::NotOpened);
}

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
    EXPECT_THROW(pool.drain(), std::runtime_error);
    pool.drain();
    EXPECT_TRUE(pool.empty());
    EXPECT_EQ(delivered, (std::vector<std::string>{"0", "1", "2", "4", "5"}));
}

}  // namespace
}  // namespace velmora::test
