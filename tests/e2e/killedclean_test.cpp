// SPDX-License-Identifier: GPL-3.0-or-later
// A clean killed (SIGKILL) at each of its writes in turn is finished by the next run with -c:
// registry, INI files and files end as a complete clean leaves them. strace stops the program
// at the chosen call, so that a failure names the call and happens again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "environment/startprogram.h"
#include "registry/registry.h"
#include "support/registrydump.h"
#include "support/runprogram.h"
#include "support/testdatabase.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using platform::RegRoot;
using ::testing::HasSubstr;

constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr int kKeys = 10;
const std::string kTrojan = "MZ killed-clean test trojan 5c1e";

// Everything a clean of the trojan changes, in a form two prefixes can be compared in.
struct State {
    std::string user, system, winIni, systemIni;
    bool trojanFile = false;
    bool operator==(const State&) const = default;
};

fs::path trojanFolder(const TestPrefix& env) {
    return env.base() / "d" / "k";
}

void prepare(TestPrefix& env) {
    const fs::path d = env.base() / "d";
    fs::create_directories(d);
    env.mapDriveTo('d', d);
    writeHostFile(trojanFolder(env) / "killer.exe", kTrojan);
    std::vector<std::string> cleaners = {
        "1,x",
        std::string("2,x,HKCU\\") + kRun,
        std::string("2,x,HKLM\\") + kRun,
        "6,\"%1\" %*,HKCR\\exefile\\shell\\open\\command",
    };
    for (int i = 0; i < kKeys; ++i)
        cleaners.push_back("3,HKCU\\Software\\Killer" + std::to_string(i));
    writeTrojanDatabase(env.host("C:\\Program Files\\Velmora\\velmora.vdb"),
                        {{"Killer", {fingerprintOf(kTrojan)}, cleaners}});
    env.setRegistryString(RegRoot::CurrentUser, kRun, "killer", "D:\\k\\killer.exe");
    env.setRegistryString(RegRoot::LocalMachine, kRun, "killer", "d:\\k\\KILLER.EXE -s");
    env.setRegistryString(RegRoot::LocalMachine, kRun, "good", "C:\\good.exe");
    env.setRegistryString(RegRoot::ClassesRoot, "exefile\\shell\\open\\command", "",
                          "D:\\k\\killer.exe \"%1\" %*");
    for (int i = 0; i < kKeys; ++i) {
        env.setRegistryString(RegRoot::CurrentUser, "Software\\Killer" + std::to_string(i), "v",
                              std::to_string(i));
    }
    env.writeIni("C:\\windows\\win.ini", "[windows]\nrun=killer.exe\nload=\n");
    env.writeIni("C:\\windows\\system.ini", "[boot]\nshell=explorer.exe killer.exe\n");
}

State snapshot(const TestPrefix& env) {
    return {registryDump(env.root() / "user.reg"), registryDump(env.root() / "system.reg"),
            env.readFile("C:\\windows\\win.ini"), env.readFile("C:\\windows\\system.ini"),
            fs::exists(trojanFolder(env) / "killer.exe")};
}

std::vector<std::string> cleanArgs(const TestPrefix& env) {
    return {"--prefix", env.root().string(), "-x", "-c", trojanFolder(env).string()};
}

const std::vector<std::string> kEnv = {"VELMORA_PREFIX=", "LC_ALL=C"};

bool journalThere(const TestPrefix& env) {
    std::error_code ec;
    for (fs::directory_iterator it(env.host("C:\\Program Files\\Velmora") / "Undo", ec), end;
         !ec && it != end; it.increment(ec)) {
        if (fs::exists(it->path() / "journal.txt")) return true;
    }
    return false;
}

// LeakSanitizer cannot run under a tracer and would end every traced run in error; the other
// sanitizer checks stay on.
std::vector<std::string> tracedEnv() {
    std::vector<std::string> env = kEnv;
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
    return env;
}

// The clean, killed at the `n`th call of one of `calls`.
ProgramRun killedClean(const TestPrefix& env, const std::string& calls, int n) {
    std::vector<std::string> args = {"strace",
                                     "-f",
                                     "-qq",
                                     "-o",
                                     "/dev/null",
                                     "-e",
                                     "trace=" + calls,
                                     "-e",
                                     "inject=" + calls + ":signal=KILL:when=" + std::to_string(n),
                                     std::string(VELMORA_BINARY_DIR) + "/velmora"};
    for (const std::string& arg : cleanArgs(env)) args.push_back(arg);
    return runHostProgram("/usr/bin/env", args, tracedEnv());
}

// One kind of call at a time (each a ctest entry of its own, so that they run side by side).
class KilledClean : public ::testing::TestWithParam<const char*> {};

TEST_P(KilledClean, TheNextRunWithCleanFinishesIt) {
    if (::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is missing or may not trace here: the clean cannot be stopped at "
                        "its writes";
    TestPrefix reference;
    prepare(reference);
    const ProgramRun full = runProgram("velmora", cleanArgs(reference), kEnv);
    ASSERT_EQ(full.exitCode, 1) << full.output;  // a trojan was found
    const State cleaned = snapshot(reference);
    ASSERT_FALSE(cleaned.trojanFile);
    ASSERT_FALSE(journalThere(reference));

    int stops = 0;
    int killedInClean = 0;
    const std::string calls = GetParam();
    {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(calls + " #" + std::to_string(n));
            TestPrefix env;
            prepare(env);
            const ProgramRun killed = killedClean(env, calls, n);
            if (killed.exitCode == 0 || killed.exitCode == 1) {
                // The clean ran to its end: every call of this kind was passed.
                EXPECT_TRUE(snapshot(env) == cleaned) << killed.output;
                break;
            }
            ++stops;
            const bool left = journalThere(env);
            if (left) ++killedInClean;

            // The next run finds the trojan only when the killed one left its file and no
            // journal to finish first.
            const bool found = snapshot(env).trojanFile && !left;
            const ProgramRun next = runProgram("velmora", cleanArgs(env), kEnv);
            EXPECT_EQ(next.exitCode, found ? 1 : 0) << next.output;
            if (left) {
                EXPECT_THAT(next.output, HasSubstr("An unfinished clean was found in"));
            }
            EXPECT_TRUE(snapshot(env) == cleaned) << next.output;
            EXPECT_FALSE(journalThere(env));
            if (HasFailure()) return;
            ASSERT_LT(n, 400) << "the clean never ran to its end";
        }
    }
    EXPECT_GT(stops, 3);
    // The test shows nothing unless some kills hit a clean under way.
    EXPECT_GT(killedInClean, 0);
}

// A file is written whole by a rename, removed by an unlink and flushed by an fsync: these are
// the points where a stop leaves something half done. Each is hit in turn, whatever the speed
// of the machine.
INSTANTIATE_TEST_SUITE_P(
    EachWrite, KilledClean,
    ::testing::Values("rename,renameat,renameat2", "unlink,unlinkat,rmdir", "fsync,fdatasync"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        return std::string(info.param).substr(0, std::string(info.param).find(','));
    });

}  // namespace
}  // namespace velmora::test
