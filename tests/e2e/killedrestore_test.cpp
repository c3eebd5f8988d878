// SPDX-License-Identifier: GPL-3.0-or-later
// A restore killed (SIGKILL) at each of its writes in turn, then finished by the next
// --restore: the prefix ends as it was before the clean, the registry compared key by key
// and value by value. strace stops the program at the chosen call, so that every write
// point is hit whatever the speed of the machine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>

#include "registry/registry.h"
#include "support/registrydump.h"
#include "support/runprogram.h"
#include "support/tempfolder.h"
#include "support/testdatabase.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using platform::RegRoot;
using ::testing::HasSubstr;

constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kTrojan = "MZ killed-restore test trojan 7e02";
const std::vector<std::string> kEnv = {"VELMORA_PREFIX=", "LC_ALL=C", "WINEDEBUG=-all"};

// What a clean of the trojan changes and a restore puts back.
struct State {
    std::string user, system, winIni, systemIni, autoexec, trojan;
    bool renamed = false;
    bool operator==(const State&) const = default;
};

class KilledRestore : public PrefixTest {
  protected:
    void SetUp() override {
        if (::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "strace is missing or may not trace here: the restore cannot be "
                            "stopped at its writes";
        const fs::path d = env.base() / "d";
        env.mapDriveTo('d', d);
        writeHostFile(d / "k" / "killer.exe", kTrojan);
        writeTrojanDatabase(
            env.host("C:\\Program Files\\Velmora\\velmora.vdb"),
            {{"Killer",
              {fingerprintOf(kTrojan)},
              {"1,x", std::string("2,x,HKCU\\") + kRun, std::string("2,x,HKLM\\") + kRun,
               "3,HKCU\\Software\\Killer", "3,HKLM\\Software\\Killer",
               "6,\"%1\" %*,HKCR\\exefile\\shell\\open\\command",
               "5,C:\\windows\\killer.dat,C:\\windows\\killer.dat.off"}}});
        env.setRegistryString(RegRoot::CurrentUser, kRun, "killer", "D:\\k\\killer.exe");
        env.setRegistryString(RegRoot::LocalMachine, kRun, "killer", "d:\\k\\KILLER.EXE -s");
        env.setRegistryString(RegRoot::LocalMachine, kRun, "good", "C:\\good.exe");
        for (const char* name : {"A", "B", "C"}) {
            env.setRegistryString(RegRoot::CurrentUser, "Software\\Killer", name, name);
            env.setRegistryString(RegRoot::LocalMachine, "Software\\Killer\\Sub", name, name);
        }
        // Text beyond Latin-1 too: it must come back whole.
        env.setRegistryString(RegRoot::CurrentUser, "Software\\Killer\\\xe4\xb8\xad",
                              "\xe5\x90\x8d", "\xd0\x9f\xd1\x80\xd0\xb8");
        env.setRegistryString(RegRoot::ClassesRoot, "exefile\\shell\\open\\command", "",
                              "D:\\k\\killer.exe \"%1\" %*");
        env.writeFile("C:\\windows\\killer.dat", "settings");
        env.writeIni("C:\\windows\\win.ini", "[windows]\nrun=killer.exe\nload=\n");
        env.writeIni("C:\\windows\\system.ini", "[boot]\nshell=explorer.exe killer.exe\n");
        env.writeFile("C:\\autoexec.bat", "@echo off\r\nD:\\k\\killer.exe /q\r\n");
        // A first run stores the settings, which a clean does not undo.
        velmora({"-x", env.makeFolder("empty").string()});
    }

    ProgramRun velmora(std::vector<std::string> args) {
        args.insert(args.begin(), {"--prefix", env.root().string()});
        return runProgram("velmora", args, kEnv);
    }
    // LeakSanitizer cannot run under a tracer and would end every traced run in error; the
    // other sanitizer checks stay on.
    static std::vector<std::string> tracedEnv() {
        std::vector<std::string> env = kEnv;
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
        return env;
    }
    // The restore, killed at the `n`th call of one of `calls`.
    ProgramRun killedRestore(const std::string& calls, int n) {
        return runHostProgram("/usr/bin/env",
                              {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + calls,
                               "-e", "inject=" + calls + ":signal=KILL:when=" + std::to_string(n),
                               std::string(VELMORA_BINARY_DIR) + "/velmora", "--prefix",
                               env.root().string(), "--restore"},
                              tracedEnv());
    }
    State snapshot() {
        return {registryDump(env.root() / "user.reg"),
                registryDump(env.root() / "system.reg"),
                env.readFile("C:\\windows\\win.ini"),
                env.readFile("C:\\windows\\system.ini"),
                env.readFile("C:\\autoexec.bat"),
                env.exists("D:\\k\\killer.exe") ? env.readFile("D:\\k\\killer.exe") : "",
                env.exists("C:\\windows\\killer.dat.off")};
    }
    // The whole temporary folder, to be put back as it is for each round: the drives' links
    // stay valid since the paths do not change.
    void save(const fs::path& to) {
        fs::copy(env.base(), to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    void reset(const fs::path& from) {
        for (const auto& entry : fs::directory_iterator(env.base())) fs::remove_all(entry.path());
        fs::copy(from, env.base(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
};

TEST_F(KilledRestore, EachWriteStoppedThenFinishedGivesTheStateBeforeTheClean) {
    const State before = snapshot();
    ASSERT_EQ(velmora({"-x", "-c", (env.base() / "d" / "k").string()}).exitCode, 1);
    const State cleaned = snapshot();
    ASSERT_FALSE(cleaned == before);
    TempFolder saved("velmora-killed-restore");
    save(saved.path() / "base");

    int stops = 0;
    // A file is written whole by a rename and appended to with a flush: these are the
    // points where a stop leaves something half done.
    for (const std::string calls :
         {"rename,renameat,renameat2", "unlink,unlinkat,rmdir", "fsync,fdatasync"}) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(calls + " #" + std::to_string(n));
            reset(saved.path() / "base");
            const ProgramRun killed = killedRestore(calls, n);
            if (killed.exitCode == 0 || killed.exitCode == 1) {
                // The restore ran to its end: every call of this kind was passed.
                EXPECT_TRUE(snapshot() == before) << killed.output;
                break;
            }
            ++stops;
            const ProgramRun finish = velmora({"--restore"});
            EXPECT_EQ(finish.exitCode, 0) << finish.output;
            EXPECT_THAT(finish.output, HasSubstr("0 kept as changed since the clean, 0 could not"));
            // The killed run's temporaries are gone too.
            for (const auto& e : fs::recursive_directory_iterator(env.root())) {
                const std::string name = e.path().filename().string();
                EXPECT_FALSE(name.starts_with(".") && name.ends_with(".tmp")) << e.path();
            }
            const State after = snapshot();
            EXPECT_EQ(after.user, before.user);
            EXPECT_EQ(after.system, before.system);
            EXPECT_TRUE(after == before);
            if (HasFailure()) return;
            ASSERT_LT(n, 400) << "the restore never ran to its end";
        }
    }
    EXPECT_GT(stops, 10);
}

}  // namespace
}  // namespace velmora::test
