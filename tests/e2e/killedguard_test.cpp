// SPDX-License-Identifier: GPL-3.0-or-later
// The guard's autoclean killed (SIGKILL) at each of its writes in turn while it moves a trojan
// into an undo record, then started again: nothing is lost. The trojan is either still in
// place and found again, or moved with a whole undo record that --restore brings back byte
// for byte; and what a person runs before the guard starts again never meets a record half
// made. strace stops the guard at the chosen call, so that every write point is hit whatever
// the speed of the machine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "clean/restore.h"
#include "support/guardfixture.h"
#include "support/testdatabase.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Whole and not only a head: the restore must bring back every byte.
const std::string kTrojan = kEvil + std::string(70'000, '\x5a') + "end";

class KilledGuard : public GuardFixture {
  protected:
    void SetUp() override {
        if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "strace is missing or may not trace here: the guard cannot be "
                            "stopped at its writes";
        GuardFixture::SetUp();
        writeTrojanDatabase(env.host(kDatabase), {{"Evil-Test", {fingerprintOf(kTrojan)}}});
        setOption("autoclean", "1");
    }

    fs::path programFolder() const { return env.host("C:\\Program Files\\Velmora"); }
    // LeakSanitizer cannot run under a tracer and would end every traced run in error; the
    // other sanitizer checks stay on.
    std::vector<std::string> tracedEnv() const {
        std::vector<std::string> environment = programEnv();
        const char* asan = std::getenv("ASAN_OPTIONS");
        environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                              ":detect_leaks=0");
        return environment;
    }
    // The guard under strace, killed at the `n`th call of one of `calls`; the tracer's id.
    pid_t startKilledGuard(const std::string& calls, int n) {
        return startHostProgram(
            "/usr/bin/env",
            {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + calls, "-e",
             "inject=" + calls + ":signal=KILL:when=" + std::to_string(n),
             std::string(VELMORA_BINARY_DIR) + "/velmora-guard", "--prefix", env.root().string()},
            tracedEnv());
    }
    static bool ended(pid_t tracer) { return ::waitpid(tracer, nullptr, WNOHANG) == tracer; }
    static pid_t tracedChild(pid_t tracer) {
        pid_t child = 0;
        std::ifstream("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) +
                      "/children") >>
            child;
        return child;
    }
    bool staged() const {
        std::error_code ec;
        return !fs::is_empty(programFolder() / "Undo.partial", ec) && !ec;
    }
    // The whole temporary folder, put back as it is for each round: the drives' links stay
    // valid since the paths do not change.
    void save(const fs::path& to) {
        fs::copy(env.base(), to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    void reset(const fs::path& from) {
        for (const auto& entry : fs::directory_iterator(env.base())) fs::remove_all(entry.path());
        fs::copy(from, env.base(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    // Every record is whole: a clean's finished record, which a restore can take.
    void expectWholeRecords() {
        for (const UndoRecordInfo& record : listUndoRecords(programFolder() / "Undo")) {
            EXPECT_FALSE(record.unfinished) << record.summary();
            EXPECT_EQ(record.files, 1) << record.summary();
            EXPECT_THAT(record.trojans, ::testing::ElementsAre("Evil-Test")) << record.summary();
        }
    }
};

TEST_F(KilledGuard, EachWriteOfAutocleanStoppedThenStartedAgainLosesNothing) {
    TempFolder saved("velmora-killed-guard");
    save(saved.path() / "base");
    const fs::path trojan = d / "setup.exe";
    int kills = 0;
    // A record is made of folders, files written whole by a rename and appended to with a
    // flush, and a file moved in by a rename; the log and the finds file are appended to.
    // strace counts each call apart: one at a time, so that the nth of each is reached.
    for (const std::string calls :
         {"mkdir", "mkdirat", "rename", "renameat", "renameat2", "fsync", "fdatasync", "unlink",
          "unlinkat", "rmdir", "write", "pwrite64", "writev", "fchmod"}) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(calls + " #" + std::to_string(n));
            ASSERT_LT(n, 200) << "the guard never got through its move";
            reset(saved.path() / "base");
            const pid_t tracer = startKilledGuard(calls, n);
            ASSERT_GT(tracer, 0);
            bool dead = false;
            ASSERT_TRUE(waitUntil([&] {
                dead = ended(tracer);
                return dead || logHas("Guard: started in user mode");
            }));
            if (dead) continue;  // killed while starting, before the trojan came
            // Killed by the test when it fails on the way.
            ASSERT_TRUE(waitUntil([&] { return (guard = tracedChild(tracer)) > 0; }));
            writeHostFile(trojan, kTrojan);
            ASSERT_TRUE(waitUntil([&] {
                dead = ended(tracer);
                return dead || logHas("Guard: D:\\setup.exe moved into the undo record");
            }));
            if (!dead) {
                // The move ran to its end: every call of this kind was passed.
                ::kill(guard, SIGTERM);
                ::waitpid(tracer, nullptr, 0);
                guard = 0;
                EXPECT_FALSE(fs::exists(trojan));
                expectWholeRecords();
                break;
            }
            ++kills;
            guard = 0;
            // Before the guard starts again, a clean or a restore meets no half-made record.
            expectWholeRecords();

            startGuard();
            ASSERT_TRUE(waitUntil([&] { return !fs::exists(trojan) && !staged(); }))
                << ::testing::PrintToString(sessionLogLines(env));
            EXPECT_EQ(stopGuard(), 0);
            EXPECT_EQ(listUndoRecords(programFolder() / "Undo").size(), 1u);
            expectWholeRecords();
            const ProgramRun restore = velmora({"--restore"});
            EXPECT_EQ(restore.exitCode, 0) << restore.output;
            ASSERT_TRUE(fs::exists(trojan)) << restore.output;
            EXPECT_TRUE(readHostFile(trojan) == kTrojan);
            if (HasFailure()) return;
        }
    }
    // The test shows nothing unless kills hit the move under way.
    EXPECT_GT(kills, 10);
}

}  // namespace
}  // namespace velmora::test
