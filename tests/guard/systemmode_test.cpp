// SPDX-License-Identifier: GPL-3.0-or-later
// The guard's system mode (fanotify permission events on a mount): its verdicts across a
// database reload.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    // Starts the guard in system mode on `mount`; notifications go to a bus that is not there.
    void startSystemGuard(const fs::path& mount) {
        std::vector<std::string> environment = programEnv();
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + home.path().string() +
                              "/no-bus");
        guard = startProgram("velmora-guard",
                             {"--prefix", env.root().string(), "--system", mount.string()},
                             environment);
        ASSERT_GT(guard, 0);
    }

  private:
    fs::path mounted_;
};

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

    const fs::path next = env.base() / "next.vdb";
    writeTrojanDatabase(
        next, {{"Evil-Test", {fingerprintOf(kEvil)}}, {"Other-Test", {fingerprintOf(kOther)}}});
    fs::rename(next, env.host(kDatabase));
    ASSERT_TRUE(waitUntil([&] { return logHas("Guard: trojan database reloaded, 2 trojans."); }));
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
