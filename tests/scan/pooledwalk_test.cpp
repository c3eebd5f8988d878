// SPDX-License-Identifier: GPL-3.0-or-later
// Files fingerprinted on worker threads are reported exactly as on the walk's own thread:
// the same session log, problem report and found list, line for line, in a whole quiet run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>

#include "app/program.h"
#include "environment/prefix.h"
#include "log/logmaintenance.h"
#include "platform/textlines.h"
#include "scan/fingerprintpool.h"
#include "settings/options.h"
#include "support/testarchive.h"
#include "support/testdatabase.h"
#include "support/testprefix.h"
#include "ui/headlessui.h"

namespace fs = std::filesystem;

namespace velmora::test {
namespace {

using namespace std::string_literals;

constexpr int kTrojans = 40;
constexpr int kFolders = 30;
constexpr int kFilesPerFolder = 60;

std::string trojanBytes(int n) {
    return "MZ\x90\0 planted program number "s + std::to_string(n);
}

// Everything a person or a log reader is shown by one quiet scan.
struct Seen {
    std::vector<std::string> log;
    std::string problems;
    std::vector<std::string> found;
    std::vector<std::string> cleanList;
};

// One quiet scan of the same tree on a prefix of its own, with `workers` at most.
Seen scanTree(int workers, bool zips, bool stealth) {
    TestPrefix env;
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "splash", "0");
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "fingerprintworkers",
                          std::to_string(workers));
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "scanzips",
                          zips ? "1" : "0");
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "scanstealth",
                          stealth ? "1" : "0");

    std::vector<TestTrojan> trojans;
    for (int t = 0; t < kTrojans; ++t) {
        trojans.emplace_back("Planted." + std::to_string(t),
                             std::vector<std::string>{fingerprintOf(trojanBytes(t))},
                             std::vector<std::string>{}, std::vector<std::string>{"spared.exe"});
    }
    // Two trojans share a fingerprint: both are reported, in table order.
    trojans.emplace_back("Twin", std::vector<std::string>{fingerprintOf(trojanBytes(3))});
    writeTrojanDatabase(env.host(std::string(platform::kProgramDirectory) + "velmora.vdb"),
                        trojans);

    const char* extensions[] = {".exe", ".txt", ".dat", ".com", ""};
    int planted = 0;
    for (int f = 0; f < kFolders; ++f) {
        const std::string folder =
            "C:\\tree\\d" + std::to_string(f % 4) + "\\f" + std::to_string(f);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const std::string name = folder + "\\file" + std::to_string(i) + extensions[i % 5];
            const bool trojan = (f * kFilesPerFolder + i) % 43 == 0;
            env.writeFile(name, trojan ? trojanBytes(planted++ % kTrojans)
                                       : (i % 3 ? "MZ harmless "s : "text "s) + name);
        }
        // An empty folder between full ones.
        fs::create_directories(env.host(folder + "\\empty"));
    }
    env.writeFile("C:\\tree\\d1\\spared.exe", trojanBytes(1));  // an exception
    env.writeFile("C:\\tree\\d1\\nothing.exe", "");
    writeZip(env.host("C:\\tree\\d2\\pack.zip"), "inside.exe", trojanBytes(7));
    env.writeFile("C:\\tree\\d2\\broken.zip", "PK\x03\x04 not really an archive");
    // Special files and dangling links, which the walk passes over, and a name no Windows
    // path can hold, which is a problem.
    const fs::path d3 = env.host("C:\\tree\\d3");
    ::mkfifo((d3 / "pipe.exe").c_str(), 0644);
    fs::create_symlink(d3 / "no-such-file", d3 / "gone.exe");
    writeHostFile(d3 / "back\\slash.exe", trojanBytes(2));

    platform::Registry registry(env.prefix());
    platform::ManualClock clock;
    HeadlessUi ui;
    ProgramSetup setup{env.prefix(),
                       platform::kProgramDirectory,
                       "morvatesk",
                       {.quiet = true, .paths = {"C:\\tree\\d2", "C:\\tree"}}};
    Program program(std::move(setup), registry, clock, ui);
    program.initTimer();

    Seen seen;
    const std::string logFile = std::string(platform::kProgramDirectory) + "logfile.txt";
    for (std::string line : platform::splitLines(env.readFile(logFile))) {
        const size_t end = line.find("] ");
        if (line.rfind("[", 0) == 0 && end != std::string::npos) line.erase(0, end + 2);
        // Each run has a prefix of its own: the host paths differ only there.
        const std::string root = env.root().string();
        for (size_t at; (at = line.find(root)) != std::string::npos;)
            line.replace(at, root.size(), "PREFIX");
        seen.log.push_back(line);
    }
    const std::string problems = std::string(platform::kProgramDirectory) + "problems.log";
    if (env.exists(problems)) seen.problems = env.readFile(problems);
    if (program.scanCommands().scandlg)
        seen.found = program.scanCommands().scandlg->trojansfoundlist;
    for (const tcleanlistrec& entry : program.cleaner().cleanlist.entry) {
        seen.cleanList.push_back(entry.name);
        for (const tcleanrec& cleaner : entry.cleaners)
            seen.cleanList.push_back(cleaner.target + "|" + cleaner.param);
    }
    return seen;
}

TEST(PooledWalkTest, ReportsWhatTheOneThreadWalkReportsInTheSameOrder) {
    if (fingerprintWorkers(4) < 2) GTEST_SKIP() << "one processor: every walk is one-thread";
    const struct {
        bool zips, stealth;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "zips " << c.zips << ", stealth " << c.stealth);
        const Seen one = scanTree(1, c.zips, c.stealth);
        const Seen pooled = scanTree(4, c.zips, c.stealth);
        EXPECT_EQ(pooled.log, one.log);
        EXPECT_EQ(pooled.problems, one.problems);
        EXPECT_EQ(pooled.found, one.found);
        EXPECT_EQ(pooled.cleanList, one.cleanList);
        // Not an empty comparison: the tree holds trojans and problems enough.
        EXPECT_GE(one.found.size(), 15u);
        // A name no Windows path can hold is still fingerprinted, by its host path.
        EXPECT_THAT(one.log, ::testing::Contains(::testing::HasSubstr("back\\slash.exe, a file "
                                                                      "no Windows path can name")));
        // A folder named first is skipped where the walk of its parent meets it again.
        EXPECT_THAT(one.log, ::testing::Contains("Skipped C:\\tree\\d2: the same folder as "
                                                 "C:\\tree\\d2, scanned once."));
    }
}

}  // namespace
}  // namespace velmora::test
