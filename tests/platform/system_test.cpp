// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system.h"

#include <limits.h>
#include <pwd.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "environment/startprogram.h"
#include "registry/registry.h"
#include "registry/windowsversion.h"
#include "support/otheruser.h"
#include "support/scopedenv.h"
#include "support/testprefix.h"

namespace fs = std::filesystem;

namespace velmora::platform {
namespace {

// setNt writes its values under this key of LocalMachine, and TheNtKeyIsReadAsItIs deletes
// CSDVersion from it.
constexpr const char* kNtKey = "Software\\Microsoft\\Windows NT\\CurrentVersion";

class VersionTest : public test::PrefixTest {
  protected:
    // A new Registry is made on the prefix for each call. A failed getVersion is recorded as a
    // failure and yields a default VersionInfo, so the field checks after it still run.
    VersionInfo version() {
        Registry registry(prefix());
        auto info = getVersion(registry);
        EXPECT_TRUE(info);
        return info.value_or(VersionInfo{});
    }
    void setNt(const char* name, const char* value) {
        env.setRegistryString(RegRoot::LocalMachine, kNtKey, name, value);
    }
};

// A setting of the old family is expected to read as platform 1, version 4.90, build 3000, with no
// service pack.
TEST_F(VersionTest, WinesOldFamilySettingsGivePlatformOne) {
    env.setWindowsVersion("WinMe");
    VersionInfo info = version();
    EXPECT_EQ(info.platformId, 1u);
    EXPECT_EQ(info.major, 4u);
    EXPECT_EQ(info.minor, 90u);
    EXPECT_EQ(info.build, 3000u);
    EXPECT_EQ(info.csdVersion, "");
}

TEST_F(VersionTest, TheNtKeyIsReadAsItIs) {
    // The version setting comes first, so the NT values written after it are the ones read back:
    // 10.0, build 19043.
    env.setWindowsVersion("win10");
    setNt("CurrentVersion", "10.0");
    setNt("CurrentBuildNumber", "19043");
    Registry registry(prefix());
    // The delete must succeed, so a CSDVersion value is there at this point; with it gone the
    // service pack reads as empty.
    ASSERT_EQ(registry.deleteValue(RegRoot::LocalMachine, kNtKey, "CSDVersion"), RegStatus::Ok);
    VersionInfo info = version();
    EXPECT_EQ(info.platformId, 2u);
    EXPECT_EQ(info.major, 10u);
    EXPECT_EQ(info.minor, 0u);
    EXPECT_EQ(info.build, 19043u);
    EXPECT_EQ(info.csdVersion, "");  // no service pack is made up for a kept version
}

TEST_F(VersionTest, NoReadableVersionGivesWinesDefault) {
    // None of these is two numbers parted by one dot: empty, no dot, no digits, three parts. Each
    // falls back to 6.1, build 7601, Service Pack 1, and the build 1234 written beside it is not
    // used.
    for (const char* text : {"", "6", "six.one", "6.1.2"}) {
        setNt("CurrentVersion", text);
        setNt("CurrentBuildNumber", "1234");
        VersionInfo info = version();
        EXPECT_EQ(info.platformId, 2u) << text;
        EXPECT_EQ(info.major, 6u) << text;
        EXPECT_EQ(info.minor, 1u) << text;
        EXPECT_EQ(info.build, 7601u) << text;
        EXPECT_EQ(info.csdVersion, "Service Pack 1") << text;
    }
}

// The names as the system was told them: a host name set in a namespace of its own, at its
// longest; root's account; and for a user without an account, the login's variables.
TEST(HostNames, AreTheHostNameAndTheLoginName) {
    if (!test::runningAsRoot()) {
        GTEST_SKIP() << "setting a host name and switching to a user without an account needs "
                        "root";
    }
    // "velmora-host-" has 13 characters, so the name is exactly HOST_NAME_MAX long; where that
    // limit is 64, it is 13 characters plus 51 letters n.
    const std::string host = "velmora-host-" + std::string(HOST_NAME_MAX - 13, 'n');
    // The new UTS namespace and the changed name stay in the child, so the host's own name is
    // untouched. The child answers by exit code: 2 when the name cannot be set, 0 when
    // computerName() matches, 1 otherwise.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool set =
            ::unshare(CLONE_NEWUTS) == 0 && ::sethostname(host.data(), host.size()) == 0;
        ::_exit(!set ? 2 : computerName() == host ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Code 2 is reported apart from a mismatch, since it tells of the machine and not of
    // computerName().
    ASSERT_NE(WEXITSTATUS(status), 2) << "the host name cannot be set here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "computerName() is not the host name set";

    // The skip above leaves this part running only as root.
    EXPECT_EQ(userName(), "root");
    test::ScopedEnv login("USER", "velmora-login");
    // The lambda's result comes back from runAsOtherUser; 0 means userName() gave the USER value
    // set just above.
    EXPECT_EQ(test::runAsOtherUser([] { return userName() == "velmora-login" ? 0 : 1; }), 0);
}

TEST(Clocks, TheSystemClockMovesOnAndTheManualOneIsSet) {
    SystemClock system;
    uint32_t before = system.tickCount();
    sleepMs(20);
    // The difference is taken in 32 bits, so a tick count that wraps between the two reads still
    // gives the elapsed milliseconds.
    EXPECT_GE(static_cast<uint32_t>(system.tickCount() - before), 20u);

    ManualClock manual;
    manual.set(0xFFFFFFF0u);
    // 0xFFFFFFF0 plus 0x20 is 0x100000010; only its low 32 bits, 0x10, are kept.
    manual.advance(0x20);
    EXPECT_EQ(manual.tickCount(), 0x10u);  // wraps as GetTickCount does
}

class StartProgramTest : public test::PrefixTest {
  protected:
    // bin starts empty and the tests make it the whole PATH, so only programs written into it,
    // such as wine or xdg-open, are found on the search path.
    StartProgramTest() : bin(env.makeFolder("bin")), marker(env.base() / "marker") {}

    // A shell script that writes its arguments, one a line, then END, to the marker.
    void writeScript(const fs::path& file, const std::string& extra = "") {
        // The script writes each argument on a line of its own, then END, to the marker; extra
        // runs before that. The marker's path is single-quoted for the shell.
        test::writeHostFile(file, "#!/bin/sh\n" + extra + "printf '%s\\n' \"$@\" END > '" +
                                      marker.string() + "'\n");
        // Owner read, write and execute: without the execute bit the script could not be started.
        fs::permissions(file, fs::perms::owner_all);
    }
    // What the started program wrote, once it has finished writing.
    std::string awaitMarker() {
        // Polls up to 1000 times at 10 ms, about ten seconds. A file seen mid-write lacks the
        // closing END line and is read again; the four characters "END\n" are cut from the result.
        for (int i = 0; i < 1000; ++i) {
            std::error_code ec;
            if (fs::exists(marker, ec)) {
                std::string text = test::readHostFile(marker);
                if (text.ends_with("END\n")) return text.substr(0, text.size() - 4);
            }
            sleepMs(10);
        }
        // No script writes this text, so a comparison with it fails with a readable value.
        return "<nothing started>";
    }
    void expectNoZombie() {
        int status = 0;
        // With WNOHANG, -1 and ECHILD mean this process has no children at all, running or
        // finished, so whatever startProgram forked has been reaped.
        EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }

    fs::path bin;
    fs::path marker;
};

TEST_F(StartProgramTest, AHostProgramInTheProgramFolderStartsWithItsArguments) {
    writeScript(env.host("C:\\Program Files\\Velmora\\helper.sh"));
    const test::ScopedEnv path("PATH", bin.string());
    // Unquoted, the blank in "Program Files" is tried as the end of the name first.
    ASSERT_TRUE(startProgram(prefix(), "C:\\Program Files\\Velmora\\helper.sh /silent"));
    // Only "/silent" reached the script: the rest of the line was taken as the program's name.
    EXPECT_EQ(awaitMarker(), "/silent\n");
    expectNoZombie();

    // Removed so that awaitMarker cannot return the previous run's output.
    fs::remove(marker);
    // Blanks around the line, a quoted name in other case and a quoted argument with a blank: the
    // file is found without regard to case, and "two words" stays one argument.
    ASSERT_TRUE(
        startProgram(prefix(), "  \"c:\\program files\\velmora\\HELPER.SH\" \"two words\" last "));
    EXPECT_EQ(awaitMarker(), "two words\nlast\n");
    expectNoZombie();
}

TEST_F(StartProgramTest, ANameWithoutExtensionFindsItsExe) {
    writeScript(env.host("C:\\Program Files\\Velmora\\zentrel.exe"));
    const test::ScopedEnv path("PATH", bin.string());
    ASSERT_TRUE(startProgram(prefix(), "C:\\Program Files\\Velmora\\zentrel"));
    // An empty result means the script ran with no arguments.
    EXPECT_EQ(awaitMarker(), "");
}

TEST_F(StartProgramTest, AWindowsProgramRunsThroughWineInThePrefix) {
    fs::path program = env.writeFile("C:\\Program Files\\Velmora\\zentrel.exe", "MZ\x90\0rest");
    const test::ScopedEnv path("PATH", bin.string());
    // No wine is on PATH yet, so the Windows program cannot be started.
    EXPECT_FALSE(startProgram(prefix(), "C:\\Program Files\\Velmora\\zentrel.exe /silent"));

    // This wine script first writes WINEPREFIX to a file beside the marker, then its arguments, as
    // every script here does.
    writeScript(bin / "wine", "echo \"$WINEPREFIX\" > '" + marker.string() + ".prefix'\n");
    ASSERT_TRUE(startProgram(prefix(), "C:\\Program Files\\Velmora\\zentrel.exe /silent"));
    // The program's host path comes first, then the line's own arguments.
    EXPECT_EQ(awaitMarker(), program.string() + "\n/silent\n");
    EXPECT_EQ(test::readHostFile(marker.string() + ".prefix"), prefix().root().string() + "\n");
    expectNoZombie();
}

TEST_F(StartProgramTest, NotepadOpensTheFileWithTheDesktopsViewer) {
    fs::path log = env.writeFile("C:\\Program Files\\Velmora\\problems.log", "x");
    const test::ScopedEnv path("PATH", bin.string());
    // Without xdg-open on PATH the file cannot be opened.
    EXPECT_FALSE(startProgram(prefix(), "notepad C:\\Program Files\\Velmora\\problems.log"));

    writeScript(bin / "xdg-open");
    // Three spellings are tried: a bare name with an unquoted path, upper case with a quoted path,
    // and a full path to notepad with the file named in other case. Each opens the same host file.
    for (const char* line : {"notepad C:\\Program Files\\Velmora\\problems.log",
                             "NOTEPAD.EXE \"C:\\Program Files\\Velmora\\problems.log\"",
                             "C:\\windows\\notepad.exe c:\\program files\\velmora\\PROBLEMS.LOG"}) {
        fs::remove(marker);
        ASSERT_TRUE(startProgram(prefix(), line)) << line;
        EXPECT_EQ(awaitMarker(), log.string() + "\n") << line;
    }
    expectNoZombie();
    // Without a file, or with a file path that has no drive, nothing is opened.
    EXPECT_FALSE(startProgram(prefix(), "notepad"));
    EXPECT_FALSE(startProgram(prefix(), "notepad relative.txt"));
}

TEST_F(StartProgramTest, WhatCannotBeStartedFailsQuietly) {
    const test::ScopedEnv path("PATH", bin.string());
    // Left without the execute bit, though it starts with a script line.
    env.writeFile("C:\\Program Files\\Velmora\\readme.txt", "#!/bin/sh\n");  // no x bit
    fs::path data = env.writeFile("C:\\Program Files\\Velmora\\data.bin", "plain data");
    // Made executable, so its refusal rests on its content and not on its mode.
    fs::permissions(data, fs::perms::owner_all);
    // An empty or blank line, a missing program, a file that cannot run, a path on drive Q:, a
    // name without a path and a folder must all fail without an exception.
    for (const char* line :
         {"", "   ", "C:\\Program Files\\Velmora\\zentrel.exe",
          "C:\\Program Files\\Velmora\\readme.txt", "C:\\Program Files\\Velmora\\data.bin",
          "Q:\\nothing.exe", "zentrel.exe", "C:\\Program Files\\Velmora"})
        EXPECT_FALSE(startProgram(prefix(), line)) << line;
}

}  // namespace
}  // namespace velmora::platform
