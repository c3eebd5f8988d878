// SPDX-License-Identifier: GPL-3.0-or-later
// The velmora-guard program end to end: real inotify, a private session bus with a
// notification service listening, the real velmora for --restore.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "desktop/desktopnotification.h"
#include "guard/guardfinds.h"
#include "support/guardfixture.h"
#include "support/notificationlistener.h"
#include "support/runprogram.h"
#include "support/tempfolder.h"
#include "support/testdatabase.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::RegRoot;
using ::testing::HasSubstr;

// A second trojan body: only the replacement databases written below list its fingerprint, so a
// file holding it becomes a find only after the guard has reloaded.
const std::string kOther = "MZ guard test trojan of the new database 5e32";

TEST_F(GuardTest, ATrojanCopiedInIsLoggedAndShownOnTheDesktop) {
    startGuard();
    // The last line the guard logs on starting holds the host path of the downloads folder, so
    // that folder is among those it reports on.
    EXPECT_THAT(sessionLogLines(env).back(), HasSubstr(downloads.string()));
    const ProgramRun running = guardStatus();
    EXPECT_EQ(running.exitCode, 0);
    EXPECT_THAT(running.output, HasSubstr("A guard runs on the prefix " + env.root().string()));

    // An MZ file that matches no fingerprint; the readme.exe check further down proves it leaves
    // no line in the log.
    writeHostFile(downloads / "readme.exe", "MZ nothing wrong with this one");
    writeHostFile(downloads / "setup.exe", kEvil);
    writeHostFile(d / "setup.exe", kEvil);
    // The downloads folder is outside drive D and is named through Z:, the host root. For example,
    // /tmp/p/Downloads gives Z:/tmp/p/Downloads/setup.exe, and the replace below turns that into
    // Z:\tmp\p\Downloads\setup.exe.
    const std::string downloadsPath = "Z:" + downloads.string();
    std::string expected = downloadsPath + "/setup.exe";
    std::replace(expected.begin(), expected.end(), '/', '\\');
    ASSERT_TRUE(waitUntil([&] { return logHas("Guard: Evil-Test found in " + expected); }));
    ASSERT_TRUE(waitUntil([&] { return logHas("Guard: Evil-Test found in D:\\setup.exe"); }));
    // Each find is both logged and sent as a notification; the two bodies are waited for
    // separately because the order they arrive in is not fixed.
    EXPECT_TRUE(listener.waitForBody("Evil-Test found in D:\\setup.exe", 10s));
    EXPECT_TRUE(listener.waitForBody("Evil-Test found in " + expected, 10s));
    EXPECT_EQ(listener.received().front().summary, "Velmora: trojan found");
    EXPECT_FALSE(logHas("readme.exe"));
    // The finds the main window shows.
    const auto finds = readGuardFinds(guardFindsFile(env.root()));
    // Two finds: the two copies of setup.exe. The readme is not kept in the finds file.
    ASSERT_EQ(finds.size(), 2u);
    EXPECT_EQ(finds[1].trojan, "Evil-Test");

    // One guard per prefix.
    const ProgramRun second =
        runProgram("velmora-guard", {"--prefix", env.root().string()}, programEnv());
    // The second guard on the same prefix refuses with exit code 1, while the first keeps running.
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_THAT(second.output, HasSubstr("a guard already runs on the prefix"));

    EXPECT_EQ(stopGuard(), 0);
    EXPECT_EQ(sessionLogLines(env).back(), "Guard: stopped by SIGTERM.");
    // Once the guard is stopped, the status check answers with exit code 3 and says no guard runs.
    EXPECT_EQ(guardStatus().exitCode, 3);
    EXPECT_THAT(guardStatus().output, HasSubstr("No guard runs"));
}

// With autoclean on, a find is moved out of place, and only the undo record that velmora reads
// knows where it went.
TEST_F(GuardTest, AutocleanMovesTheFindIntoAnUndoRecordThatRestorePutsBack) {
    setOption("autoclean", "1");
    startGuard();
    // Written under a .part name first, so the watched name setup.exe only appears through the
    // rename.
    writeHostFile(d / "Downloads" / "setup.exe.part", kEvil);
    // A download that ends with a rename is a file moved in.
    fs::rename(d / "Downloads" / "setup.exe.part", d / "Downloads" / "setup.exe");
    ASSERT_TRUE(waitUntil([&] { return logHas("Guard: D:\\Downloads\\setup.exe moved into"); }));
    EXPECT_TRUE(listener.waitForBody("velmora --restore puts it back", 10s));
    EXPECT_FALSE(fs::exists(d / "Downloads" / "setup.exe"));
    EXPECT_EQ(stopGuard(), 0);
    // The record is checked by nothing: the file was found once.
    EXPECT_EQ(logCount("Guard: Evil-Test found"), 1u);

    const ProgramRun list =
        runProgram("velmora", {"--prefix", env.root().string(), "--list-undo"}, programEnv());
    EXPECT_THAT(list.output, HasSubstr("Evil-Test"));
    const ProgramRun restore =
        runProgram("velmora", {"--prefix", env.root().string(), "--restore"}, programEnv());
    // The restore is checked by its exit code and then by the file's bytes, which must equal kEvil
    // exactly.
    EXPECT_EQ(restore.exitCode, 0) << restore.output;
    EXPECT_EQ(readHostFile(d / "Downloads" / "setup.exe"), kEvil);
}

TEST_F(GuardTest, ATrojanInsideAZipIsFoundWithScanzips) {
    // Skipped rather than failed when there is no zip program to build the archive.
    if (::access("/usr/bin/zip", X_OK) != 0) GTEST_SKIP() << "zip is not installed";
    setOption("scanzips", "1");
    startGuard();
    TempFolder work;
    writeHostFile(work.path() / "tool.exe", kEvil);
    const ProgramRun zipped =
        runHostProgram("/usr/bin/zip", {"-j", "-q", work.file("tool.zip"), work.file("tool.exe")});
    ASSERT_EQ(zipped.exitCode, 0) << zipped.output;
    // The archive is built outside the watched folders and copied in whole, so the guard only sees
    // the finished zip.
    fs::copy_file(work.path() / "tool.zip", d / "tool.zip");
    EXPECT_TRUE(waitUntil([&] { return logHas("Guard: Evil-Test found in D:\\tool.zip"); }));
}

TEST_F(GuardTest, FoldersMadeAfterTheStartAreWatched) {
    startGuard();
    // Both folders are made at once; the guard has to watch folders it never saw being made one by
    // one.
    fs::create_directories(d / "new" / "deeper");
    // Written at once: it may land before the folder's watch is in place, and is found anyway.
    writeHostFile(d / "new" / "deeper" / "a.exe", kEvil);
    ASSERT_TRUE(
        waitUntil([&] { return logHas("Guard: Evil-Test found in D:\\new\\deeper\\a.exe"); }));
    // A second file in the same folder is found too, so the new folder keeps its watch after the
    // first find.
    writeHostFile(d / "new" / "deeper" / "b.exe", kEvil);
    EXPECT_TRUE(
        waitUntil([&] { return logHas("Guard: Evil-Test found in D:\\new\\deeper\\b.exe"); }));
    // A whole folder moved in, its file already inside.
    TempFolder outside;
    writeHostFile(outside.path() / "pack" / "c.exe", kEvil);
    fs::rename(outside.path() / "pack", d / "pack");
    EXPECT_TRUE(waitUntil([&] { return logHas("Guard: Evil-Test found in D:\\pack\\c.exe"); }));
}

// Ten thousand writes in a row test whether the guard keeps up with a burst and still reports
// every trojan.
TEST_F(GuardTest, TenThousandFilesAtOnceWithTenTrojansAllReported) {
    startGuard();
    const fs::path burst = d / "burst";
    fs::create_directories(burst);
    for (int i = 0; i < 10'000; ++i) {
        // i % 1000 == 999 selects 999, 1999, up to 9999: exactly ten trojans among the 10,000
        // files.
        const bool trojan = i % 1000 == 999;
        writeHostFile(burst / ("f" + std::to_string(i) + ".exe"),
                      trojan ? kEvil : "MZ clean file " + std::to_string(i));
    }
    // A 120 s bound rather than the default, since the guard may have to check all ten thousand
    // files.
    EXPECT_TRUE(
        waitUntil([&] { return logCount("Guard: Evil-Test found in D:\\burst\\") >= 10; }, 120s));
    // Each once, even when a lost queue had its folder checked again: the lines as written,
    // not told apart by their times.
    EXPECT_EQ(logCount("Guard: Evil-Test found in"), 10u);
    // Each of the ten trojan names must appear exactly once, which catches both a lost find and a
    // doubled one.
    for (int i = 999; i < 10'000; i += 1000) {
        EXPECT_EQ(logCount("Guard: Evil-Test found in D:\\burst\\f" + std::to_string(i) + ".exe"),
                  1u)
            << i;
    }
}

TEST_F(GuardTest, AReplacedDatabaseIsReloaded) {
    startGuard();
    // The new database is written outside the program folder and renamed in, so the guard never
    // reads a half-written file.
    const fs::path next = env.base() / "next.vdb";
    writeTrojanDatabase(
        next, {{"Evil-Test", {fingerprintOf(kEvil)}}, {"Other-Test", {fingerprintOf(kOther)}}});
    // The updater replaces it in one rename.
    fs::rename(next, env.host(kDatabase));
    // The reload line gives the new count: two trojans, Evil-Test and Other-Test.
    ASSERT_TRUE(waitUntil([&] { return logHas("Guard: trojan database reloaded, 2 trojans."); }));
    writeHostFile(d / "other.exe", kOther);
    EXPECT_TRUE(waitUntil([&] { return logHas("Guard: Other-Test found in D:\\other.exe"); }));

    // A damaged one keeps the loaded one in use.
    writeHostFile(env.base() / "bad.vdb", "not a database");
    // A file that is not a database replaces the good one in the same way; the guard must not drop
    // its loaded trojans.
    fs::rename(env.base() / "bad.vdb", env.host(kDatabase));
    ASSERT_TRUE(waitUntil([&] { return logHas("the one loaded before stays in use"); }));
    writeHostFile(d / "other2.exe", kOther);
    EXPECT_TRUE(waitUntil([&] { return logHas("Guard: Other-Test found in D:\\other2.exe"); }));
}

TEST_F(GuardTest, WithoutANotificationServiceTheFindIsStillLogged) {
    std::vector<std::string> noBus = programEnv();
    // The bus address points to a socket that does not exist under the test's base folder, so
    // every notification fails.
    noBus.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + env.base().string() + "/no-bus");
    guard = startProgram("velmora-guard", {"--prefix", env.root().string()}, noBus);
    ASSERT_TRUE(waitUntil([&] { return logHas("Guard: started in user mode"); }));
    writeHostFile(d / "setup.exe", kEvil);
    ASSERT_TRUE(
        waitUntil([&] { return logHas("Guard: no desktop notification: no session bus"); }));
    // The find is still logged even though the notification failed, and the fixture's listener
    // received nothing.
    EXPECT_TRUE(logHas("Guard: Evil-Test found in D:\\setup.exe"));
    EXPECT_TRUE(listener.received().empty());
}

TEST_F(GuardTest, LostChangesAreSaidAndTheirFoldersCheckedAgain) {
    const fs::path many = d / "many";
    fs::create_directories(many);
    // A stopped guard reads nothing: the kernel's queue runs over. Each new file is two
    // events (made, written), so half the queue's length in files and some more fill it.
    long queue = 0;
    // The kernel's inotify queue length is read so the test can overflow it. For example, 16384
    // events gives 16384 / 2 + 1000 = 9192 files, or 18384 events.
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue;
    ASSERT_GT(queue, 0) << "the length of the kernel's inotify queue cannot be read";
    // A very long queue would need too many files, so the test is skipped instead.
    if (queue > 400'000) GTEST_SKIP() << "the inotify queue holds " << queue << " events here";
    const long files = queue / 2 + 1'000;
    startGuard();
    ::kill(guard, SIGSTOP);
    // The guard is stopped with SIGSTOP while the files are written, so it reads none of these
    // events; SIGCONT then lets it find the overflowed queue.
    for (long i = 0; i < files; ++i) writeHostFile(many / ("f" + std::to_string(i) + ".txt"), "x");
    writeHostFile(many / "last.exe", kEvil);
    ::kill(guard, SIGCONT);
    // On failure, the whole session log is printed to show what the guard said instead.
    EXPECT_TRUE(waitUntil([&] { return logHas("Guard: too many changes at once"); }, 60s))
        << ::testing::PrintToString(sessionLogLines(env));
    EXPECT_TRUE(
        waitUntil([&] { return logHas("Guard: Evil-Test found in D:\\many\\last.exe"); }, 60s));
}

TEST_F(GuardTest, AWatchTheSystemTakesAwayIsSaidAndSetAgain) {
    // Mounting and unmounting a tmpfs needs root; without it the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount";
    const fs::path mounted = d / "m";
    fs::create_directories(mounted);
    if (::mount("velmora-guard-test", mounted.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    startGuard();
    // Unmounted while watched: the watch goes with the file system, the folder stays.
    ASSERT_EQ(::umount2(mounted.c_str(), MNT_DETACH), 0);
    ASSERT_TRUE(
        waitUntil([&] { return logHas("Guard: the watch on " + mounted.string() + " was lost"); }));
    // Written after the loss: it can only be found if the guard has set the watch again on the
    // folder that is left.
    writeHostFile(mounted / "after.exe", kEvil);
    EXPECT_TRUE(waitUntil([&] { return logHas("Guard: Evil-Test found in D:\\m\\after.exe"); }));
}

// Opening a trojan on a guarded mount fails; a killed guard leaves it readable again.
TEST_F(GuardTest, SystemModeDeniesOpeningATrojanAndAKilledGuardLeavesFilesUsable) {
    if (::geteuid() != 0) GTEST_SKIP() << "system mode needs root";
    // A probe for fanotify permission events. It is closed at once, since only whether the kernel
    // allows them matters here.
    const int probe = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (probe < 0) GTEST_SKIP() << "no fanotify permission events here: " << std::strerror(errno);
    ::close(probe);
    TempFolder mountPoint{"velmora-guard-mount"};
    // A mount of its own, so that only the test's files wait on the guard.
    if (::mount("velmora-guard-test", mountPoint.path().c_str(), "tmpfs", 0, "size=16m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    // The destructor unmounts on every way out of the test, including a failed ASSERT or a skip.
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mountPoint.path()};
    const fs::path trojan = mountPoint.path() / "setup.exe";
    const fs::path other = mountPoint.path() / "notes.txt";
    writeHostFile(trojan, kEvil);
    writeHostFile(other, "nothing wrong");

    guard = startProgram("velmora-guard",
                         {"--prefix", env.root().string(), "--system", mountPoint.path().string()},
                         programEnv());
    ASSERT_TRUE(waitUntil([&] {
        return logHas("Guard: started in system mode") || logHas("system mode cannot start");
    }));
    // A guard that logs it cannot start system mode makes the test skip, showing the guard's own
    // reason.
    if (logHas("system mode cannot start")) GTEST_SKIP() << sessionLogLines(env).back();

    for (int round = 0; round < 2; ++round) {  // the second answered from the kept verdict
        // cat exits 1 with the kernel's EPERM text when the guard denies the open. The plain text
        // file beside it is still read whole.
        const ProgramRun denied = runHostProgram("/bin/cat", {trojan.string()});
        EXPECT_EQ(denied.exitCode, 1) << round;
        EXPECT_THAT(denied.output, HasSubstr("Operation not permitted")) << round;
        const ProgramRun allowed = runHostProgram("/bin/cat", {other.string()});
        EXPECT_EQ(allowed.exitCode, 0) << round;
        EXPECT_EQ(allowed.output, "nothing wrong");
    }
    EXPECT_TRUE(
        waitUntil([&] { return logHas("Guard: opening " + trojan.string() + " is denied."); }));
    // Two denied opens give one find, so the second round did not check the file again.
    EXPECT_EQ(logCount("Guard: Evil-Test found in"), 1u);
    EXPECT_TRUE(listener.waitForBody("Evil-Test found in", 10s));

    // A file changed since its verdict is checked again.
    writeHostFile(other, kEvil);
    EXPECT_THAT(runHostProgram("/bin/cat", {other.string()}).output,
                HasSubstr("Operation not permitted"));
    // A replaced database drops the kept verdicts: a file allowed before is denied now.
    const fs::path later = mountPoint.path() / "later.exe";
    writeHostFile(later, kOther);
    // With the first database, kOther is not a trojan, so later.exe opens normally.
    EXPECT_EQ(runHostProgram("/bin/cat", {later.string()}).exitCode, 0);
    const fs::path next = env.base() / "next.vdb";
    writeTrojanDatabase(
        next, {{"Evil-Test", {fingerprintOf(kEvil)}}, {"Other-Test", {fingerprintOf(kOther)}}});
    fs::rename(next, env.host(kDatabase));
    ASSERT_TRUE(waitUntil([&] { return logHas("Guard: trojan database reloaded, 2 trojans."); }));
    // After the reload, the same unchanged file is denied, so the verdict allowing it was dropped.
    EXPECT_THAT(runHostProgram("/bin/cat", {later.string()}).output,
                HasSubstr("Operation not permitted"));

    // Killed with SIGKILL, so the guard does no shutdown of its own; stopGuard reports -1 here
    // rather than the 0 of a normal stop.
    EXPECT_EQ(stopGuard(SIGKILL), -1);
    const ProgramRun after = runHostProgram("/bin/cat", {trojan.string()});
    EXPECT_EQ(after.exitCode, 0);
    // Once the guard is gone, the file it denied reads back exactly, so nothing stays blocked
    // after it.
    EXPECT_EQ(after.output, kEvil);
}

TEST(DesktopNotification, SaysWhyWhenNothingListens) {
    if (!haveSessionBus()) GTEST_SKIP() << "no session bus: the program's own did not start";
    // Nobody serves notifications on this bus until a listener starts.
    const platform::Status unserved = desktop::sendDesktopNotification("s", "b");
    // The Status converts to false, and error() holds the reason the guard writes after "no
    // desktop notification:".
    EXPECT_FALSE(unserved);
    EXPECT_EQ(unserved.error(), "no notification service on the session bus");
    NotificationListener listener;
    std::string why;
    ASSERT_TRUE(listener.start(why)) << why;
    const platform::Status sent = desktop::sendDesktopNotification("Summary", "Body text");
    EXPECT_TRUE(sent) << sent.error();
    // Exactly one notification arrived, carrying the program's app name and the body unchanged.
    ASSERT_EQ(listener.received().size(), 1u);
    EXPECT_EQ(listener.received()[0].appName, "Velmora");
    EXPECT_EQ(listener.received()[0].body, "Body text");
}

}  // namespace
}  // namespace velmora::test
