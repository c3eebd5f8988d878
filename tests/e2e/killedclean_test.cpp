// SPDX-License-Identifier: GPL-3.0-or-later
// A clean killed (SIGKILL) at a random moment is finished by the next run with -c: registry,
// INI files and files end as a complete clean leaves them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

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

TEST(KilledClean, TheNextRunWithCleanFinishesIt) {
    TestPrefix reference;
    prepare(reference);
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun full = runProgram("velmora", cleanArgs(reference), kEnv);
    const auto fullRun = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(full.exitCode, 1) << full.output;  // a trojan was found
    const State cleaned = snapshot(reference);
    ASSERT_FALSE(cleaned.trojanFile);
    ASSERT_FALSE(journalThere(reference));

    std::mt19937 random(std::random_device{}());
    const auto fullUs = std::chrono::duration_cast<std::chrono::microseconds>(fullRun).count();
    int killedInClean = 0;
    // Even rounds kill anywhere in the run; odd ones once the journal is written, so that
    // the middle of the clean is hit whatever the speed of the machine.
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        TestPrefix env;
        prepare(env);
        const pid_t pid = startProgram("velmora", cleanArgs(env), kEnv);
        ASSERT_GT(pid, 0);
        int status = 0;
        bool ended = false;
        if (round % 2 == 0) {
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<long>(0, fullUs)(random)));
        } else {
            const auto limit = std::chrono::steady_clock::now() + fullRun * 4;
            while (!journalThere(env) && std::chrono::steady_clock::now() < limit) {
                if (::waitpid(pid, &status, WNOHANG) == pid) {
                    ended = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<long>(0, 20000)(random)));
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        const bool left = journalThere(env);
        if (left) ++killedInClean;

        // The next run finds the trojan only when the killed one left its file and no journal
        // to finish first.
        const bool found = snapshot(env).trojanFile && !left;
        const ProgramRun next = runProgram("velmora", cleanArgs(env), kEnv);
        EXPECT_EQ(next.exitCode, found ? 1 : 0) << next.output;
        if (left) {
            EXPECT_THAT(next.output, HasSubstr("An unfinished clean was found in"));
        }
        EXPECT_TRUE(snapshot(env) == cleaned) << "round " << round << "\n" << next.output;
        EXPECT_FALSE(journalThere(env)) << "round " << round;
    }
    // The test shows nothing unless some kills hit a clean under way.
    EXPECT_GT(killedInClean, 0);
}

}  // namespace
}  // namespace velmora::test
