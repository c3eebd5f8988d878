// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment/processes.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "environment/paths.h"
#include "platform/system.h"
#include "support/hostlibrary.h"
#include "support/testprefix.h"

extern char** environ;

namespace fs = std::filesystem;

namespace velmora::platform {
namespace {

// A child process that is ended and reaped when the test ends, however it ends.
class Child {
  public:
    Child(const fs::path& program, std::vector<std::string> args, std::vector<std::string> env = {},
          bool ignoreTerm = false) {
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        // An ignored signal stays ignored in the child, from its first instruction on.
        struct sigaction ignore {
        }, old{};
        ignore.sa_handler = SIG_IGN;
        if (ignoreTerm) ::sigaction(SIGTERM, &ignore, &old);
        int rc = ::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(),
                               env.empty() ? environ : envp.data());
        if (ignoreTerm) ::sigaction(SIGTERM, &old, nullptr);
        if (rc != 0) pid_ = -1;
    }
    ~Child() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        reap();
    }
    int pid() const { return pid_; }
    void reap() {
        int status = 0;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

std::string fileOf(const std::vector<ProcessInfo>& list, int pid) {
    for (const auto& process : list) {
        if (process.pid == pid) return process.exeFile;
    }
    return "<not listed>";
}

// Lists until the child shows `wanted`: a new process shows its parent's file until exec.
std::string waitForFile(const Prefix& prefix, int pid, const std::string& wanted) {
    std::string seen;
    for (int i = 0; i < 500 && seen != wanted; ++i) {
        seen = fileOf(listProcesses(prefix), pid);
        if (seen != wanted) sleepMs(10);
    }
    return seen;
}

class ProcessesTest : public test::PrefixTest {
  protected:
    static void writeHostFileAt(const fs::path& file) {
        fs::create_directories(file.parent_path());
        test::writeHostFile(file, "MZ");
    }
    fs::path copySleep(const std::string& winPath) {
        fs::path host = env.host(winPath);
        fs::create_directories(host.parent_path());
        fs::copy_file("/bin/sleep", host);
        fs::permissions(host, fs::perms::owner_all);
        return host;
    }
};

TEST_F(ProcessesTest, ListsProcessesInPidOrderWithTheirWindowsPaths) {
    const std::string program = "C:\\windows\\system32\\sleeper";
    Child child(copySleep(program), {"sleeper", "30"});
    ASSERT_GT(child.pid(), 0);
    EXPECT_EQ(waitForFile(prefix(), child.pid(), program), program);

    auto list = listProcesses(prefix());
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                               [](const auto& a, const auto& b) { return a.pid < b.pid; }));
    // Our own program lies outside every drive but z:, which reaches everything.
    EXPECT_EQ(fileOf(list, ::getpid()), windowsPath(prefix(), fs::read_symlink("/proc/self/exe")));
    EXPECT_EQ(fileOf(list, ::getpid()).substr(0, 3), "Z:\\");
}

TEST_F(ProcessesTest, AWineProcessIsKnownByTheMappingOfItsWindowsProgram) {
    // A Wine process shows its program as a Windows path of its own prefix; the file is the
    // mapping with that path's tail, preferred over one that only shares the name.
    fs::path otherPrefix = env.makeFolder("otherprefix");
    fs::path exact = otherPrefix / "drive_c" / "windows" / "system32" / "PING.exe";
    fs::path nameOnly = otherPrefix / "elsewhere" / "ping.EXE";
    fs::create_directories(exact.parent_path());
    fs::create_directories(nameOnly.parent_path());
    fs::copy_file(test::hostLibrary("libm.so.6"), nameOnly);
    fs::copy_file(test::hostLibrary("libresolv.so.2"), exact);
    for (auto order :
         {nameOnly.string() + ":" + exact.string(), exact.string() + ":" + nameOnly.string()}) {
        Child wine("/bin/sleep", {"C:\\windows\\system32\\ping.exe", "30"},
                   {"LD_PRELOAD=" + order});
        ASSERT_GT(wine.pid(), 0);
        auto expected = windowsPath(prefix(), exact);
        ASSERT_TRUE(expected);
        EXPECT_EQ(waitForFile(prefix(), wine.pid(), *expected), *expected) << order;
    }
}

// Wine runs its built-in programs from its own installation: the process is known by the path
// it was started as, when that lies in our prefix, and fingerprinted by the file running.
TEST_F(ProcessesTest, AWineProcessIsKnownByThePathItStartedAsAndRunsItsMappedFile) {
    fs::path installed = env.makeFolder("winelib") / "x86_64-windows" / "cmd.exe";
    fs::create_directories(installed.parent_path());
    fs::copy_file(test::hostLibrary("libresolv.so.2"), installed);
    const std::string cmd = "C:\\windows\\system32\\cmd.exe";
    env.writeFile(cmd, "MZ Wine builtin placeholder");
    const auto running = windowsPath(prefix(), installed);
    ASSERT_TRUE(running);

    // Its own prefix named relatively, from its working folder, as Wine would take it.
    const fs::path relative = fs::relative(env.root(), fs::current_path());
    Child ours("/bin/sleep", {cmd, "30"},
               {"LD_PRELOAD=" + installed.string(), "WINEPREFIX=" + relative.string()});
    ASSERT_GT(ours.pid(), 0);
    EXPECT_EQ(waitForFile(prefix(), ours.pid(), cmd), cmd);
    for (const ProcessInfo& process : listProcesses(prefix())) {
        if (process.pid == ours.pid()) {
            EXPECT_EQ(process.runningFile, *running);
        }
    }

    // A process of another prefix: the file its path names there, as our drives reach it.
    const fs::path other = env.makeFolder("otherprefix");
    fs::create_directories(other / "dosdevices");
    fs::create_directory_symlink("../drive_c", other / "dosdevices" / "c:");
    writeHostFileAt(other / "drive_c" / "windows" / "system32" / "cmd.exe");
    const auto there =
        windowsPath(prefix(), other / "drive_c" / "windows" / "system32" / "cmd.exe");
    ASSERT_TRUE(there);
    Child theirs("/bin/sleep", {cmd, "30"},
                 {"LD_PRELOAD=" + installed.string(), "WINEPREFIX=" + other.string()});
    ASSERT_GT(theirs.pid(), 0);
    EXPECT_EQ(waitForFile(prefix(), theirs.pid(), *there), *there);

    // The default prefix ~/.wine, here one that holds no such file: known by the file running.
    Child home("/bin/sleep", {cmd, "30"},
               {"LD_PRELOAD=" + installed.string(), "HOME=" + env.makeFolder("home").string()});
    ASSERT_GT(home.pid(), 0);
    EXPECT_EQ(waitForFile(prefix(), home.pid(), *running), *running);
}

TEST_F(ProcessesTest, AProcessOnlyPretendingToBeWindowsIsKnownByItsExecutable) {
    Child pretender("/bin/sleep", {"C:\\windows\\explorer.exe", "30"});
    ASSERT_GT(pretender.pid(), 0);
    auto expected = windowsPath(prefix(), fs::canonical("/bin/sleep"));
    ASSERT_TRUE(expected);
    EXPECT_EQ(waitForFile(prefix(), pretender.pid(), *expected), *expected);
}

TEST_F(ProcessesTest, AProgramWhoseFileWasDeletedIsReachedThroughItsProcess) {
    fs::path copy = copySleep("C:\\gone.exe");
    Child child(copy, {"gone", "30"});
    ASSERT_GT(child.pid(), 0);
    ASSERT_EQ(waitForFile(prefix(), child.pid(), "C:\\gone.exe"), "C:\\gone.exe");
    fs::remove(copy);
    std::string expected = "Z:\\proc\\" + std::to_string(child.pid()) + "\\exe";
    EXPECT_EQ(waitForFile(prefix(), child.pid(), expected), expected);
}

TEST_F(ProcessesTest, AskingToCloseEndsAProcessThatListens) {
    Child child("/bin/sleep", {"sleep", "30"});
    ASSERT_GT(child.pid(), 0);
    EXPECT_EQ(askProcessToClose(child.pid(), 5000), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid(), &status, 0), child.pid());
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST_F(ProcessesTest, AProcessThatIgnoresTheRequestKeepsRunning) {
    Child stubborn("/bin/sleep", {"sleep", "30"}, {}, true);
    ASSERT_GT(stubborn.pid(), 0);
    EXPECT_EQ(askProcessToClose(stubborn.pid(), 200), ETIMEDOUT);
    int status = 0;
    EXPECT_EQ(::waitpid(stubborn.pid(), &status, WNOHANG), 0);  // still running, not killed
}

TEST_F(ProcessesTest, NoSuchProcessAndOurselvesAreRefused) {
    Child done("/bin/true", {"true"});
    int pid = done.pid();
    done.reap();
    EXPECT_EQ(askProcessToClose(pid, 100), ESRCH);
    EXPECT_EQ(askProcessToClose(0, 100), ESRCH);
    EXPECT_EQ(askProcessToClose(-5, 100), ESRCH);
    EXPECT_EQ(askProcessToClose(::getpid(), 100), EPERM);
}

}  // namespace
}  // namespace velmora::platform
