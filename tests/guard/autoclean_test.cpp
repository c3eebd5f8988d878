// SPDX-License-Identifier: GPL-3.0-or-later
// Autoclean's move of a find into an undo record: it moves only what was checked, from the
// watched folder it was found in, never what a link leads to; and a guard stopped before it
// got to a file leaves that file to the next one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/guardfixture.h"
#include "support/otheruser.h"
#include "support/testdatabase.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A trojan of root's own, in a folder only root may enter.
const std::string kRootsTrojan = "MZ autoclean test trojan kept by root 3b90";

class Autoclean : public GuardFixture {
  protected:
    void SetUp() override {
        GuardFixture::SetUp();
        writeTrojanDatabase(env.host(kDatabase), {{"Evil-Test", {fingerprintOf(kEvil)}},
                                                  {"Root-Test", {fingerprintOf(kRootsTrojan)}}});
        setOption("autoclean", "1");
    }
    fs::path programFolder() const { return env.host("C:\\Program Files\\Velmora"); }
    // The contents of every file the undo records keep.
    std::vector<std::string> keptFiles() const {
        std::vector<std::string> kept;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(programFolder() / "Undo", ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->path().extension() == ".file") kept.push_back(readHostFile(it->path()));
        }
        return kept;
    }
    // A user's folder on D: with a trojan of theirs, and root's folder beside it holding a
    // trojan of the same name.
    fs::path userFolder() const { return d / "sub"; }
    fs::path rootsFolder() const { return env.base() / "roots"; }
    void makeFolders() {
        // The user reaches their folder; root's stays closed to them.
        fs::permissions(env.base(), fs::perms::others_exec | fs::perms::group_exec,
                        fs::perm_options::add);
        fs::create_directories(userFolder());
        writeHostFile(rootsFolder() / "setup.exe", kRootsTrojan);
        fs::permissions(rootsFolder(), fs::perms::owner_all, fs::perm_options::replace);
        giveTreeToOtherUser(d);
    }
    // The user swaps their folder for a link to root's: the same path now leads there.
    void swapForLink() {
        ASSERT_EQ(runAsOtherUser([&] {
                      std::error_code ec;
                      fs::rename(userFolder(), d / "checked", ec);
                      if (!ec) fs::create_directory_symlink(rootsFolder(), userFolder(), ec);
                      return ec ? 1 : 0;
                  }),
                  0);
    }
    void writeAsUser(const fs::path& file, const std::string& content) {
        ASSERT_EQ(runAsOtherUser([&] {
                      std::ofstream out(file, std::ios::binary);
                      out << content;
                      return out.good() ? 0 : 1;
                  }),
                  0);
    }
    void expectRootsFileUntouched() {
        EXPECT_EQ(readHostFile(rootsFolder() / "setup.exe"), kRootsTrojan);
        for (const std::string& kept : keptFiles()) EXPECT_NE(kept, kRootsTrojan);
        const ProgramRun restore = velmora({"--restore"});
        EXPECT_EQ(readHostFile(rootsFolder() / "setup.exe"), kRootsTrojan) << restore.output;
        struct stat st {};
        ASSERT_EQ(::lstat((rootsFolder() / "setup.exe").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
    }
};

// The swap comes before the guard looks: the path the event names leads into root's folder,
// where a trojan lies, but no folder on the way there is the one watched.
TEST_F(Autoclean, AFolderSwappedForALinkIsNotFollowedByTheMove) {
    if (!runningAsRoot()) GTEST_SKIP() << "the swap crosses from a user to root";
    makeFolders();
    startGuard();
    ::kill(guard, SIGSTOP);
    writeAsUser(userFolder() / "setup.exe", kEvil);
    swapForLink();
    ::kill(guard, SIGCONT);
    ASSERT_TRUE(waitUntil([&] {
        return logHas("Guard: could not move D:\\sub\\setup.exe into an undo record") ||
               logHas("Guard: D:\\sub\\setup.exe moved into");
    }));
    EXPECT_TRUE(logHas("Guard: the move of D:\\sub\\setup.exe stopped: its folder"));
    EXPECT_EQ(stopGuard(), 0);
    expectRootsFileUntouched();
}

// The swap comes between the check and the move (the guard is stopped at the move's first
// step): the file moved is the one checked, from the folder it was checked in.
TEST_F(Autoclean, AFolderSwappedForALinkAfterTheCheckMovesOnlyWhatWasChecked) {
    if (!runningAsRoot()) GTEST_SKIP() << "the swap crosses from a user to root";
    if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is missing or may not trace here: the guard cannot be stopped "
                        "before its move";
    makeFolders();
    std::vector<std::string> traced = programEnv();
    // LeakSanitizer cannot run under a tracer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    traced.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
    // Its first folder made is the move's first step.
    const pid_t tracer = startHostProgram(
        "/usr/bin/env",
        {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=mkdir,mkdirat", "-e",
         "inject=mkdir,mkdirat:signal=STOP:when=1",
         std::string(VELMORA_BINARY_DIR) + "/velmora-guard", "--prefix", env.root().string()},
        traced);
    ASSERT_GT(tracer, 0);
    ASSERT_TRUE(waitUntil([&] { return logHas("Guard: started in user mode"); }));
    guard = 0;
    ASSERT_TRUE(waitUntil([&] {
        std::ifstream children("/proc/" + std::to_string(tracer) + "/task/" +
                               std::to_string(tracer) + "/children");
        return static_cast<bool>(children >> guard);
    }));
    writeAsUser(userFolder() / "setup.exe", kEvil);
    // The folder made is there once the guard has stopped right after making it.
    ASSERT_TRUE(waitUntil([&] {
        return fs::exists(programFolder() / "Undo") || fs::exists(programFolder() / "Undo.partial");
    }));
    swapForLink();
    ::kill(guard, SIGCONT);
    ASSERT_TRUE(waitUntil([&] {
        return logHas("Guard: could not move D:\\sub\\setup.exe into an undo record") ||
               logHas("Guard: D:\\sub\\setup.exe moved into");
    }));
    ::kill(guard, SIGTERM);
    ::waitpid(tracer, nullptr, 0);
    guard = 0;
    // What was checked is what was moved: the user's trojan, from the folder it was in.
    EXPECT_FALSE(fs::exists(d / "checked" / "setup.exe"));
    EXPECT_THAT(keptFiles(), ::testing::ElementsAre(kEvil));
    expectRootsFileUntouched();
}

// The find is checked again where its record is made; an ignore list that names the program
// folder (to keep scans out of it) does not keep autoclean from its work.
TEST_F(Autoclean, AFindIsMovedThoughTheIgnoreListNamesTheProgramFolder) {
    setOption("ignorecount", "1");
    setOption("ignore0", "c:\\program files\\velmora\\");
    startGuard();
    writeHostFile(d / "setup.exe", kEvil);
    ASSERT_TRUE(
        waitUntil([&] { return logHas("Guard: D:\\setup.exe moved into the undo record"); }));
    EXPECT_EQ(stopGuard(), 0);
    EXPECT_EQ(velmora({"--restore"}).exitCode, 0);
    EXPECT_EQ(readHostFile(d / "setup.exe"), kEvil);
}

// A link is not the file it names: the find is the file, told through the link, and neither
// is moved (the file is checked in its own folder when it comes there).
TEST_F(Autoclean, ALinkToATrojanIsReportedAndNothingIsMoved) {
    const fs::path outside = env.makeFolder("outside");
    writeHostFile(outside / "evil.exe", kEvil);
    startGuard();
    const fs::path link = env.makeFolder("links") / "setup.exe";
    fs::create_symlink(outside / "evil.exe", link);
    // Moved in: a link made elsewhere and renamed into the watched folder.
    fs::rename(link, d / "setup.exe");
    ASSERT_TRUE(waitUntil([&] { return logHas("(named by the link D:\\setup.exe)"); }));
    ASSERT_TRUE(waitUntil([&] { return logHas("Guard: D:\\setup.exe is a symbolic link to"); }));
    EXPECT_EQ(stopGuard(), 0);
    EXPECT_TRUE(fs::is_symlink(d / "setup.exe"));
    EXPECT_EQ(readHostFile(outside / "evil.exe"), kEvil);
    EXPECT_FALSE(logHas("moved into the undo record"));
    const ProgramRun restore = velmora({"--restore"});
    EXPECT_THAT(restore.output, HasSubstr("There is no undo record to restore."));
}

// A guard stopped (and killed) before it read the change leaves the file unchecked: the next
// guard, finding that its forerunner did not end in order, checks what came since it started.
TEST_F(Autoclean, AFileAKilledGuardHadNotCheckedIsCheckedByTheNext) {
    startGuard();
    ::kill(guard, SIGSTOP);
    writeHostFile(d / "unseen.exe", kEvil);
    EXPECT_EQ(stopGuard(SIGKILL), -1);
    startGuard();
    ASSERT_TRUE(waitUntil([&] { return logHas("Guard: D:\\unseen.exe moved into"); }));
    EXPECT_TRUE(logHas("Guard: the guard before did not end in order"));
    EXPECT_EQ(stopGuard(), 0);
    // An orderly end: the guard after checks nothing again.
    writeHostFile(d / "later.exe", "MZ nothing wrong with this one");
    startGuard();
    EXPECT_EQ(stopGuard(), 0);
    EXPECT_EQ(logCount("Guard: the guard before did not end in order"), 1u);
}

}  // namespace
}  // namespace velmora::test
