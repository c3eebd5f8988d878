// SPDX-License-Identifier: GPL-3.0-or-later
// The guard's system mode (fanotify permission events on a mount) where it must keep its own
// work going: its files on the mount it guards, and its verdicts across a database reload.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "support/guardfixture.h"
#include "support/testdatabase.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

const std::string kOther = "MZ system mode test trojan of the new database 7a21";

class SystemModeTest : public GuardFixture {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "system mode needs root";
        const int probe = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
        if (probe < 0)
            GTEST_SKIP() << "no fanotify permission events here: " << std::strerror(errno);
        ::close(probe);
        GuardFixture::SetUp();
    }
    void TearDown() override {
        // The guard goes first: nothing on the mount waits for it after.
        GuardFixture::TearDown();
        if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
    }

    // Makes `folder` a mount of its own (a tmpfs, or the folder bound onto itself with its
    // files), so that only the test's files wait on the guard. False when it cannot.
    bool mountHere(const fs::path& folder, bool bind) {
        const int r = bind ? ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr)
                           : ::mount("velmora-guard-test", folder.c_str(), "tmpfs", 0, "size=16m");
        if (r != 0) return false;
        mounted_ = folder;
        return true;
    }
    // Starts the guard in system mode on `mount`.
    void startSystemGuard(const fs::path& mount) {
        guard = startProgram("velmora-guard",
                             {"--prefix", env.root().string(), "--system", mount.string()},
                             programEnv());
        ASSERT_GT(guard, 0);
    }
    // The text of `file`, read by a child process: an open that waits on the guard holds up
    // the child, not the test. When none came within the bound, the guard is killed (which
    // lets every waiting open through) and there is none.
    std::optional<std::string> readFromChild(const fs::path& file) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            char buffer[4096];
            ssize_t n = 0;
            while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
                if (::write(fds[1], buffer, static_cast<size_t>(n)) != n) break;
            ::_exit(fd < 0 ? 1 : 0);
        }
        ::close(fds[1]);
        std::string text;
        bool ended = false;
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!ended) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd fd{fds[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) == 0) break;
            char buffer[4096];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n > 0) text.append(buffer, static_cast<size_t>(n));
            ended = n <= 0;
        }
        ::close(fds[0]);
        if (!ended && guard > 0) stopGuard(SIGKILL);
        ::waitpid(child, nullptr, 0);
        if (!ended) return std::nullopt;
        return text;
    }

    // Replaces the database in one rename, as the updater does, with one that knows a second
    // trojan; whether the guard said it loaded it.
    bool replaceDatabase() {
        const fs::path next = env.base() / "next.vdb";
        writeTrojanDatabase(
            next, {{"Evil-Test", {fingerprintOf(kEvil)}}, {"Other-Test", {fingerprintOf(kOther)}}});
        fs::rename(next, env.host(kDatabase));
        return waitUntil([&] { return logHas("Guard: trojan database reloaded, 2 trojans."); });
    }

  private:
    fs::path mounted_;
};

// The prefix, its log and its database lie on the mount the guard watches: its own opens are
// answered at once, whichever of its threads makes them.
TEST_F(SystemModeTest, ThePrefixOnTheGuardedMountKeepsWorking) {
    const fs::path trojan = d / "setup.exe";
    const fs::path other = d / "notes.txt";
    writeHostFile(trojan, kEvil);
    writeHostFile(other, "nothing wrong");
    if (!mountHere(env.base(), true))
        GTEST_SKIP() << "cannot bind a folder onto itself here: " << std::strerror(errno);
    startSystemGuard(env.base());
    const fs::path log = env.host("C:\\Program Files\\Velmora\\logfile.txt");
    bool hung = false;
    ASSERT_TRUE(waitUntil([&] {
        const auto text = readFromChild(log);
        hung = !text;
        return hung || text->find("Guard: started in system mode") != std::string::npos;
    }));
    ASSERT_FALSE(hung) << "opening a file on the guarded mount hangs";

    EXPECT_THAT(runHostProgram("/bin/cat", {trojan.string()}).output,
                HasSubstr("Operation not permitted"));
    EXPECT_EQ(runHostProgram("/bin/cat", {other.string()}).output, "nothing wrong");
    // The find is logged and kept in the finds file, both on the mount.
    EXPECT_TRUE(waitUntil([&] { return logHas("Guard: opening " + trojan.string()); }));
    // The database is read again from the mount.
    EXPECT_TRUE(replaceDatabase());
    EXPECT_EQ(stopGuard(), 0);
    EXPECT_EQ(sessionLogLines(env).back(), "Guard: stopped (Terminated).");
}

// A reload drops the verdicts of the database before; those of the new one are kept again.
// A kept verdict answers the next open without a check, so a trojan opened three times is
// found (and reported) once.
TEST_F(SystemModeTest, VerdictsAreKeptAgainAfterAReload) {
    TempFolder mountPoint{"velmora-guard-mount"};
    if (!mountHere(mountPoint.path(), false))
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const fs::path trojan = mountPoint.path() / "later.exe";
    writeHostFile(trojan, kOther);
    startSystemGuard(mountPoint.path());
    ASSERT_TRUE(waitUntil([&] { return logHas("Guard: started in system mode"); }));
    EXPECT_EQ(runHostProgram("/bin/cat", {trojan.string()}).exitCode, 0);

    ASSERT_TRUE(replaceDatabase());
    for (int round = 0; round < 3; ++round) {
        EXPECT_THAT(runHostProgram("/bin/cat", {trojan.string()}).output,
                    HasSubstr("Operation not permitted"))
            << round;
    }
    // Stopped in order, the guard has written every report of its checks.
    EXPECT_EQ(stopGuard(), 0);
    EXPECT_EQ(logCount("Guard: Other-Test found in"), 1u);
}

}  // namespace
}  // namespace velmora::test
