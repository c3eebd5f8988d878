// SPDX-License-Identifier: GPL-3.0-or-later
// Real Wine where Wine is the other side: Wine starts in the prefixes Velmora makes, reads
// their registry and carries out their removals at restart, and Velmora works in prefixes
// Wine made and ends the Windows programs Wine runs. The tests of one run share the two
// prefixes, each started by Wine once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "environment/paths.h"
#include "environment/processes.h"
#include "environment/wineinstall.h"
#include "environment/wineserver.h"
#include "platform/files.h"
#include "registry/registry.h"
#include "settings/options.h"
#include "support/cleanfixture.h"
#include "support/runprogram.h"
#include "support/testdatabase.h"
#include "support/testprefix.h"
#include "wine.h"

namespace fs = std::filesystem;

namespace velmora::test {
namespace {

using platform::RegRoot;
using ::testing::HasSubstr;
using ::testing::Not;

// The industry's anti-virus test file, which the shipped database lists.
const std::string kTestFile =
    "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
// A relative key path, used under both HKCU and HKLM.
constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The key in which PendingFileRenameOperations is looked for, both through Registry and through
// `reg query` under HKLM.
constexpr const char* kSessionManager = "System\\CurrentControlSet\\Control\\Session Manager";
// Passed to LoadOptions and SaveOptions, with its trailing backslash.
constexpr const char* kProgramFolder = "C:\\Program Files\\Velmora\\";
// Compared as a whole with ProcessInfo::exeFile in waitForProcess.
constexpr const char* kCmd = "C:\\windows\\system32\\cmd.exe";

// Whether one line of `text` holds every one of `parts`, in order.
bool hasLineWith(const std::string& text, std::initializer_list<std::string_view> parts) {
    // Within each line the parts are searched in turn, each from just past the previous match, so
    // they must appear in the given order and cannot overlap: "ombrixstartup    REG_SZ    1"
    // matches {"ombrixstartup", "REG_SZ", "1"} but not {"REG_SZ", "ombrixstartup"}. Empty text
    // gives false.
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + begin, end - begin);
        size_t at = 0;
        bool all = true;
        for (std::string_view part : parts) {
            at = line.find(part, at);
            if (at == std::string_view::npos) {
                all = false;
                break;
            }
            at += part.size();
        }
        if (all) return true;
        // After a final newline `begin` reaches the size and the loop ends, so no empty last line
        // is tested.
        begin = end + 1;
    }
    return false;
}

// The marker expected in the .reg files follows this build's pointer size: 8 bytes gives win64.
// The surrounding newlines make it match only a whole line.
std::string architectureLine() {
    return sizeof(void*) == 8 ? "\n#arch=win64\n" : "\n#arch=win32\n";
}

class WineTest : public ::testing::Test {
  public:
    // Runs once for the suite; if Wine is missing, wine_ stays empty and SetUp skips every test
    // with the reason.
    static void SetUpTestSuite() {
        wine_ = Wine::find(&skipReason_);
        if (!wine_) return;
        std::string pattern = (fs::temp_directory_path() / "velmora-wine-XXXXXX").string();
        // mkdtemp replaces the Xs in `pattern` in place, so `pattern` then holds the created
        // folder; if it fails, every test skips.
        if (!::mkdtemp(pattern.data())) {
            wine_.reset();
            skipReason_ = "cannot create a temporary folder";
            return;
        }
        // Every prefix and test folder below is made under this resolved absolute path.
        base_ = fs::canonical(pattern);
        std::cout << "[   WINE   ] " << wine_->version() << " (" << wine_->loader().string() << ")"
                  << std::endl;
    }

    // Only prefixes that some test created exist, since both are made on first use.
    static void TearDownTestSuite() {
        if (!wine_) return;
        // No Wine process of ours outlives the tests.
        for (const fs::path& prefix : {base_ / "velmora", base_ / "wine"}) {
            if (!fs::exists(prefix)) continue;
            wine_->killServer(prefix);
            // Debian's Wine keeps its server's folder in a private folder of /tmp, which it
            // leaves behind.
            std::string name;
            // The folder name is read from the prefix's "wineserver" file; only a plain name
            // starting with "wine-" is used, so the removal reaches a single folder directly under
            // the temp directory.
            if (fs::exists(prefix / "wineserver")) name = readHostFile(prefix / "wineserver");
            if (name.starts_with("wine-") && name.find('/') == std::string::npos)
                platform::removeHostTree(fs::temp_directory_path() / name);
        }
        // Removed last, after each prefix's server has been ended.
        platform::removeHostTree(base_);
    }

  protected:
    void SetUp() override {
        // Every test depends on Wine, so each one is skipped with the suite's reason.
        if (!wine_) GTEST_SKIP() << skipReason_;
    }

    // Always adds `--prefix`, and runs with VELMORA_PREFIX set empty and LC_ALL=C, so the messages
    // the tests match come in one fixed form.
    static ProgramRun velmora(const fs::path& prefix, std::vector<std::string> args) {
        args.insert(args.begin(), {"--prefix", prefix.string()});
        return runProgram("velmora", args, {"VELMORA_PREFIX=", "LC_ALL=C"});
    }

    // Creates the folder if it is missing, so tests can share one folder such as "empty".
    static fs::path folder(const std::string& name) {
        fs::path path = base_ / name;
        fs::create_directories(path);
        return path;
    }

    // The prefix Velmora made on its first run, holding what Velmora writes to the registry,
    // then started by Wine once (`wineboot -r`, which also sets it up for Wine).
    struct Booted {
        // Host folder of the prefix.
        fs::path root;
        // Velmora's first run, which creates the prefix.
        ProgramRun firstRun;
        // The registry files as Velmora left them, captured before Wine touches them.
        std::string systemRegBefore, userRegBefore;
        // The `wineboot -r` run, made with runAndWait, so the files are already written back when
        // tests read them.
        WineRun boot;
    };
    // Built by whichever test calls first and shared from then on; the checks inside are EXPECTs,
    // so their failures show up in that first test. The steps go in order: first run, direct
    // writes to the files, snapshots, then Wine's boot.
    static const Booted& velmoraMade() {
        if (velmoraMade_) return *velmoraMade_;
        Booted& b = velmoraMade_.emplace();
        b.root = base_ / "velmora";
        b.firstRun = velmora(b.root, {"-x", folder("empty").string()});
        platform::Registry registry{platform::Prefix(b.root)};
        optionsrec options;
        // Loads the options first, so only the fields set below differ from what the first run
        // saved.
        LoadOptions(registry, kProgramFolder, options);
        options.ombrixstartup = true;
        options.scanzips = true;
        // With two entries the query expects ignorecount 2 and ".doc" under ignore1.
        options.ignore = {".txt", ".doc"};
        EXPECT_TRUE(SaveOptions(registry, kProgramFolder, options));
        // A value with a space in its path and an argument, which the query expects back
        // unchanged.
        EXPECT_EQ(registry.setValue(RegRoot::CurrentUser, kRun,
                                    platform::RegValue::text("Velmora Test", "C:\\a b\\c.exe /s")),
                  platform::RegStatus::Ok);
        // In `reg query` output the two strings are joined by a literal "\0", which the first test
        // matches.
        EXPECT_EQ(registry.appendMultiString(RegRoot::LocalMachine, "Software\\Velmora Test",
                                             "List", {"C:\\windows\\one.exe", "two words"}),
                  platform::RegStatus::Ok);
        b.systemRegBefore = readHostFile(b.root / "system.reg");
        b.userRegBefore = readHostFile(b.root / "user.reg");
        b.boot = wine_->runAndWait(b.root, {"wineboot", "-r"});
        return b;
    }

    // A prefix Wine made (`wineboot -i`), after its server ended.
    static const fs::path& wineMade() {
        // The path is set before the init, so later calls reuse the prefix even when the init
        // failed; only the first caller reports the failure.
        if (!wineMade_.empty()) return wineMade_;
        wineMade_ = base_ / "wine";
        const WineRun init = wine_->runAndWait(wineMade_, {"wineboot", "-i"});
        EXPECT_EQ(init.exitCode, 0) << init.output;
        return wineMade_;
    }

    // Static members shared by every test of the suite: the lazily made prefixes live for the
    // whole run.
    static inline std::optional<Wine> wine_;
    static inline std::string skipReason_;
    static inline fs::path base_;
    static inline std::optional<Booted> velmoraMade_;
    static inline fs::path wineMade_;
};

TEST_F(WineTest, StartsInAPrefixVelmoraMadeAndReadsWhatVelmoraWrote) {
    const Booted& made = velmoraMade();
    EXPECT_EQ(made.firstRun.exitCode, 0) << made.firstRun.output;
    EXPECT_THAT(made.systemRegBefore, HasSubstr(architectureLine()));
    EXPECT_THAT(made.userRegBefore, HasSubstr(architectureLine()));
    EXPECT_EQ(made.boot.exitCode, 0) << made.boot.output;
    // The boot output must not mention a 32-bit installation.
    EXPECT_THAT(made.boot.output, Not(HasSubstr("32-bit installation")));
    // Wine took the prefix for what it is, and said so in the files it wrote back.
    EXPECT_THAT(readHostFile(made.root / "system.reg"), HasSubstr(architectureLine()));
    EXPECT_THAT(readHostFile(made.root / "user.reg"), HasSubstr(architectureLine()));

    // `&` chains the four queries in one cmd, so a single Wine start reads all the keys.
    const WineRun query = wine_->runAndWait(
        made.root,
        {"cmd", "/c", "reg", "query", "HKCU\\Software\\Kestrova Development\\Velmora\\Options", "&",
         "reg", "query", "HKLM\\" + std::string(kRun), "&", "reg", "query",
         "HKCU\\" + std::string(kRun), "&", "reg", "query", "HKLM\\Software\\Velmora Test"});
    EXPECT_EQ(query.exitCode, 0) << query.output;
    EXPECT_TRUE(hasLineWith(query.output, {"ombrixstartup", "REG_SZ", "1"})) << query.output;
    EXPECT_TRUE(hasLineWith(query.output, {"scanzips", "REG_SZ", "1"})) << query.output;
    EXPECT_TRUE(hasLineWith(query.output, {"ignorecount", "REG_SZ", "2"})) << query.output;
    EXPECT_TRUE(hasLineWith(query.output, {"ignore1", "REG_SZ", ".doc"})) << query.output;
    // The guard starts with the desktop session: no Run value names a missing program.
    EXPECT_FALSE(hasLineWith(query.output, {"ombrix.exe"})) << query.output;
    EXPECT_TRUE(hasLineWith(query.output, {"Velmora Test", "REG_SZ", "C:\\a b\\c.exe /s"}))
        << query.output;
    EXPECT_TRUE(
        hasLineWith(query.output, {"List", "REG_MULTI_SZ", "C:\\windows\\one.exe\\0two words"}))
        << query.output;
}

TEST_F(WineTest, WineRemovesAtRestartWhatACleanCouldNotRemove) {
    const Booted& made = velmoraMade();
    ASSERT_EQ(made.boot.exitCode, 0) << made.boot.output;
    const platform::Prefix prefix(made.root);
    // hostPath gives an optional, dereferenced here; the locked folders are below C: of this
    // prefix.
    const auto nt = *platform::hostPath(prefix, "C:\\locked\\nt");
    const auto w98 = *platform::hostPath(prefix, "C:\\locked\\w98");
    writeHostFile(nt / "testfile.com", kTestFile);
    writeHostFile(w98 / "testfile.com", kTestFile);
    const fs::path wininit = *platform::hostPath(prefix, "C:\\windows\\wininit.ini");
    const fs::path problems =
        *platform::hostPath(prefix, "C:\\Program Files\\Velmora\\problems.log");
    {
        // Both folders stay unchangeable only inside this block; the restart below runs after it,
        // once the block has ended.
        Unchangeable lockedNt(nt), locked98(w98);
        if (!lockedNt.ok() || !locked98.ok())
            GTEST_SKIP() << "cannot make a folder unchangeable here (as root a read-only mount "
                            "needs CAP_SYS_ADMIN, the immutable flag CAP_LINUX_IMMUTABLE)";
        const ProgramRun ntRun = velmora(made.root, {"-x", "-c", nt.string()});
        EXPECT_THAT(readHostFile(problems), HasSubstr("PROBLEM: Could not remove file."))
            << ntRun.output;
        EXPECT_FALSE(fs::exists(wininit));

        platform::Registry registry(prefix);
        const auto pending = registry.readValue(RegRoot::LocalMachine, kSessionManager,
                                                "PendingFileRenameOperations");
        ASSERT_TRUE(pending);
        EXPECT_THAT(pending->data, HasSubstr("\\??\\C:\\locked\\nt\\testfile.com"));

        // Setting HKCU\Software\Wine "Version" to win98 makes the next run report Windows 98 and
        // schedule the removal in wininit.ini, with a [rename] section and CRLF line ends.
        ASSERT_EQ(registry.setValue(RegRoot::CurrentUser, "Software\\Wine",
                                    platform::RegValue::text("Version", "win98")),
                  platform::RegStatus::Ok);
        const ProgramRun run98 = velmora(made.root, {"-x", "-c", w98.string()});
        EXPECT_THAT(run98.output, HasSubstr("System Is Windows 98 (4.10 (2222.))"));
        EXPECT_THAT(readHostFile(problems), HasSubstr("PROBLEM: Could not remove file."))
            << run98.output;
        EXPECT_THAT(readHostFile(wininit),
                    HasSubstr("[rename]\r\nnul=C:\\locked\\w98\\testfile.com\r\n"));
    }
    // The restart carries out both schedules: the pending value and the wininit.ini entry.
    const WineRun restart = wine_->runAndWait(made.root, {"wineboot", "-r"});
    EXPECT_EQ(restart.exitCode, 0) << restart.output;
    EXPECT_FALSE(fs::exists(nt / "testfile.com"));
    EXPECT_FALSE(fs::exists(w98 / "testfile.com"));
    // Done with, wininit.ini is kept as wininit.bak, as Windows 95/98 keep it.
    EXPECT_FALSE(fs::exists(wininit));
    EXPECT_THAT(readHostFile(wininit.parent_path() / "wininit.bak"),
                HasSubstr("nul=C:\\locked\\w98\\testfile.com"));
    platform::Registry registry(prefix);
    EXPECT_FALSE(
        registry.readValue(RegRoot::LocalMachine, kSessionManager, "PendingFileRenameOperations"));
    // Puts back a modern version, so the shared prefix is not left in the 98 state.
    EXPECT_EQ(registry.setValue(RegRoot::CurrentUser, "Software\\Wine",
                                platform::RegValue::text("Version", "win7")),
              platform::RegStatus::Ok);
}

TEST_F(WineTest, CleansAPrefixWineMadeAndWineStillStarts) {
    const fs::path& root = wineMade();
    const platform::Prefix prefix(root);
    const fs::path trojan = *platform::hostPath(prefix, "C:\\Trojan\\testfile.com");
    writeHostFile(trojan, kTestFile);
    // Wine writes the Run values itself, in its own way.
    const WineRun add = wine_->runAndWait(root, {"cmd",
                                                 "/c",
                                                 "reg",
                                                 "add",
                                                 "HKCU\\" + std::string(kRun),
                                                 "/v",
                                                 "evil",
                                                 "/d",
                                                 "C:\\Trojan\\testfile.com /auto",
                                                 "/f",
                                                 "&",
                                                 "reg",
                                                 "add",
                                                 "HKLM\\" + std::string(kRun),
                                                 "/v",
                                                 "evil",
                                                 "/d",
                                                 "c:\\trojan\\TESTFILE.COM",
                                                 "/f",
                                                 "&",
                                                 "reg",
                                                 "add",
                                                 "HKCU\\" + std::string(kRun),
                                                 "/v",
                                                 "good",
                                                 "/d",
                                                 "C:\\windows\\notepad.exe",
                                                 "/f"});
    ASSERT_EQ(add.exitCode, 0) << add.output;
    // With the server ended, Velmora works on the registry files directly.
    ASSERT_FALSE(platform::wineServerRunning(root));

    // Only drive c is scanned, where the trojan file lies.
    const ProgramRun clean = velmora(root, {"-x", "-c", "--drives", "c"});
    // Exit code 1 reports that something was found.
    EXPECT_EQ(clean.exitCode, 1) << clean.output;  // a trojan was found
    // The version as Wine keeps it in a prefix it made.
    EXPECT_THAT(clean.output, HasSubstr("System Is Windows NT (6.1 (7601.Service Pack 1))"));
    EXPECT_THAT(clean.output,
                HasSubstr("Constructing Cleaner Record for Anti-Virus-Test-File which was found "
                          "in C:\\Trojan\\testfile.com"));
    EXPECT_THAT(clean.output, HasSubstr("CLEAN: Cleaning ID = 2, Local Registry"));
    EXPECT_FALSE(fs::exists(trojan));

    // Wine starting again, reading the cleaned files and running cmd shows the prefix is still
    // usable; the echo proves cmd got that far.
    const WineRun after = wine_->runAndWait(
        root, {"cmd", "/c", "reg", "query", "HKCU\\" + std::string(kRun), "&", "reg", "query",
               "HKLM\\" + std::string(kRun), "&", "echo", "Wine started"});
    EXPECT_EQ(after.exitCode, 0) << after.output;
    EXPECT_THAT(after.output, HasSubstr("Wine started"));
    EXPECT_TRUE(hasLineWith(after.output, {"good", "REG_SZ", "C:\\windows\\notepad.exe"}))
        << after.output;
    EXPECT_THAT(after.output, Not(HasSubstr("evil")));
}

// Waits until the process list of `prefix` shows a process known by `name`.
std::optional<platform::ProcessInfo> waitForProcess(const platform::Prefix& prefix,
                                                    const std::string& name) {
    // 600 tries every 100 ms gives about 60 s; the first process whose exeFile equals `name` is
    // returned.
    for (int i = 0; i < 600; ++i) {
        for (const platform::ProcessInfo& process : platform::listProcesses(prefix)) {
            if (process.exeFile == name) return process;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

TEST_F(WineTest, TheMemoryScanEndsAWindowsProgramWineRuns) {
    const fs::path& root = wineMade();
    const platform::Prefix prefix(root);
    int input = -1;
    // start() gives cmd.exe a pipe for input that stays open, so it keeps waiting instead of
    // ending.
    const pid_t wine = wine_->start(root, {"cmd.exe"}, &input);
    ASSERT_GT(wine, 0);
    const auto cmd = waitForProcess(prefix, kCmd);
    ASSERT_TRUE(cmd) << "cmd.exe did not start";
    // A pidfd turns readable when the process ends, so the poll below can wait for cmd.exe without
    // being its parent.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, cmd->pid, 0));
    ASSERT_GE(pidfd, 0);

    // What runs is the host's own cmd.exe, which Wine maps from its installation: that is the
    // file fingerprinted, and a file no clean may touch.
    const fs::path running = *platform::hostPath(prefix, cmd->runningFile);
    // The running file is not below the prefix's C:, as the comment above explains.
    EXPECT_NE(cmd->runningFile.substr(0, 3), "C:\\") << cmd->runningFile;
    EXPECT_TRUE(platform::isWineInstallationFile(prefix, cmd->runningFile)) << cmd->runningFile;
    const fs::path database =
        *platform::hostPath(prefix, "C:\\Program Files\\Velmora\\velmora.vdb");
    // The database holds the fingerprint of that exact file, so only the memory scan can find it.
    writeTrojanDatabase(database, {{"Wine Cmd", {fingerprintOf(readHostFile(running))}}});

    // The server runs for the prefix while cmd.exe does: the registry is Wine's.
    EXPECT_TRUE(platform::wineServerRunning(root));
    platform::Registry registry(prefix);
    // While the server runs, a direct write to the files is refused with Busy.
    EXPECT_EQ(registry.createKey(RegRoot::CurrentUser, "Software\\Velmora Busy"),
              platform::RegStatus::Busy);

    // An empty folder linked as d: gives a scan with no file on disk to find, so the only hit is
    // the process in memory, and exit code 0 is expected.
    const fs::path d = folder("drive_d");
    fs::create_directory_symlink(d, root / "dosdevices" / "d:");
    const ProgramRun scan = velmora(root, {"-x", "--drives", "d"});
    fs::remove(database);  // the next run copies the shipped database again
    EXPECT_EQ(scan.exitCode, 0) << scan.output;
    EXPECT_THAT(scan.output,
                HasSubstr("Removing C:\\windows\\system32\\cmd.exe from active memory."));
    EXPECT_THAT(scan.output, Not(HasSubstr("Could not remove process")));
    pollfd ended{pidfd, POLLIN, 0};
    // Up to 10 s for cmd.exe to end after the scan.
    EXPECT_EQ(::poll(&ended, 1, 10000), 1) << "cmd.exe is still running";
    ::close(pidfd);

    ::close(input);
    int status = 0;
    for (int i = 0; i < 300 && ::waitpid(wine, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (::waitpid(wine, &status, WNOHANG) == 0) {
        ADD_FAILURE() << "the Wine program that started cmd.exe did not end";
        ::kill(wine, SIGKILL);
        ::waitpid(wine, &status, 0);
    }
    wine_->waitForServer(root);
    EXPECT_FALSE(platform::wineServerRunning(root));
}

// A Windows program of the test's own, kept running for a while: the prefix's Wine server runs
// as long as it does. Ended, with the server, whatever way the test ends.
class RunningProgram {
  public:
    // running_ is true only if the loader started and cmd.exe showed up in the prefix's process
    // list within waitForProcess's time.
    RunningProgram(const Wine& wine, const fs::path& root) : wine_(wine), root_(root) {
        pid_ = wine.start(root, {"cmd.exe"}, &input_);
        running_ = pid_ > 0 && waitForProcess(platform::Prefix(root), kCmd).has_value();
    }
    ~RunningProgram() { end(); }
    // Also requires the server to be running at the time of the call, not only at start.
    bool running() const { return running_ && platform::wineServerRunning(root_); }
    // Can be called more than once: pid_ set to -1 makes later calls do nothing. Killing the
    // server ends the prefix's processes, so the blocking waitpid can then reap the loader.
    void end() {
        if (pid_ <= 0) return;
        ::close(input_);
        wine_.killServer(root_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    // A reference: the Wine passed in must outlive this object.
    const Wine& wine_;
    fs::path root_;
    // -1 when nothing was started or after end().
    pid_t pid_ = -1;
    int input_ = -1;
    bool running_ = false;
};

TEST_F(WineTest, CleansAndRestoresThroughTheRunningWine) {
    const fs::path& root = wineMade();
    const platform::Prefix prefix(root);
    const std::string trojanText = "velmora: a trojan that starts with Windows, " + kTestFile;
    const std::string runKey = "HKCU\\" + std::string(kRun);
    const std::string ownKey = "HKCU\\Software\\Wine Server Trojan";
    const fs::path database =
        *platform::hostPath(prefix, "C:\\Program Files\\Velmora\\velmora.vdb");
    // The database names the trojan by the fingerprint of its text and lists the file, the Run
    // value pointing at it and its own key.
    writeTrojanDatabase(database, {{"Wine Server Trojan",
                                    {fingerprintOf(trojanText)},
                                    {"1,evil.exe", "2,evil.exe," + runKey, "3," + ownKey}}});
    const fs::path trojanFolder = *platform::hostPath(prefix, "C:\\Server Trojan");
    writeHostFile(trojanFolder / "evil.exe", trojanText);

    // Held in an optional, so it can be ended and then started again for the restore.
    std::optional<RunningProgram> program(std::in_place, *wine_, root);
    ASSERT_TRUE(program->running()) << "cmd.exe did not keep Wine running";
    // The trojan's entries are made by Wine itself, in the running server only.
    const WineRun add = wine_->run(root, {"cmd",
                                          "/c",
                                          "reg",
                                          "add",
                                          runKey,
                                          "/v",
                                          "evil",
                                          "/d",
                                          "\"C:\\Server Trojan\\evil.exe\" /auto",
                                          "/f",
                                          "&",
                                          "reg",
                                          "add",
                                          ownKey,
                                          "/v",
                                          "config",
                                          "/t",
                                          "REG_DWORD",
                                          "/d",
                                          "7",
                                          "/f",
                                          "&",
                                          "reg",
                                          "add",
                                          runKey,
                                          "/v",
                                          "good",
                                          "/d",
                                          "C:\\windows\\notepad.exe",
                                          "/f"});
    ASSERT_EQ(add.exitCode, 0) << add.output;

    // The dry run says which way each change goes.
    const ProgramRun dry = velmora(root, {"-x", "-n", trojanFolder.string()});
    EXPECT_TRUE(hasLineWith(dry.output, {"Delete value", "evil", "(through the running Wine)"}))
        << dry.output;

    // Files that cannot be removed go at restart, scheduled through Wine as well.
    std::optional<Unchangeable> locked(std::in_place, trojanFolder);
    const bool restartCase = locked->ok();
    if (!restartCase) locked.reset();
    const ProgramRun clean = velmora(root, {"-x", "-c", trojanFolder.string()});
    EXPECT_EQ(clean.exitCode, 1) << clean.output;
    EXPECT_THAT(clean.output, HasSubstr("registry changes go through its Wine")) << clean.output;
    EXPECT_THAT(clean.output, Not(HasSubstr("Could not remove key"))) << clean.output;
    // The clean must leave the user's cmd.exe, and with it the server, running.
    EXPECT_TRUE(program->running()) << "the clean ended the user's Windows program";
    const WineRun cleaned =
        wine_->run(root, {"cmd", "/c", "reg", "query", runKey, "&", "reg", "query", ownKey, "&",
                          "reg", "query", "HKLM\\" + std::string(kSessionManager), "/v",
                          "PendingFileRenameOperations"});
    EXPECT_FALSE(hasLineWith(cleaned.output, {"evil", "REG_SZ"})) << cleaned.output;
    EXPECT_TRUE(hasLineWith(cleaned.output, {"good", "REG_SZ", "C:\\windows\\notepad.exe"}))
        << cleaned.output;
    EXPECT_FALSE(hasLineWith(cleaned.output, {"config", "REG_DWORD"})) << cleaned.output;
    // The scheduled removal went into the running server's registry; wineboot -r carries it out
    // while cmd.exe still runs.
    if (restartCase) {
        EXPECT_TRUE(hasLineWith(cleaned.output, {"PendingFileRenameOperations", "REG_MULTI_SZ",
                                                 "\\??\\C:\\Server Trojan\\evil.exe"}))
            << cleaned.output;
        locked.reset();
        // Carried out at Wine's next restart, while the user's program still runs.
        const WineRun restart = wine_->run(root, {"wineboot", "-r"});
        EXPECT_EQ(restart.exitCode, 0) << restart.output;
        EXPECT_FALSE(fs::exists(trojanFolder / "evil.exe"));
    } else {
        std::cout << "[   NOTE   ] no file can be made impossible to remove here: the removal at "
                     "restart is not tried"
                  << std::endl;
        EXPECT_FALSE(fs::exists(trojanFolder / "evil.exe"));
    }

    // Once the server has written its files, they hold neither the value nor the key.
    program->end();
    EXPECT_FALSE(platform::wineServerRunning(root));
    const std::string userReg = readHostFile(root / "user.reg");
    EXPECT_THAT(userReg, Not(HasSubstr("Server Trojan")));
    EXPECT_THAT(userReg, HasSubstr("notepad.exe"));
    platform::Registry registry(prefix);
    EXPECT_FALSE(registry.keyExists(RegRoot::CurrentUser, "Software\\Wine Server Trojan"));
    EXPECT_FALSE(registry.readValue(RegRoot::CurrentUser, kRun, "evil"));
    const WineRun query = wine_->runAndWait(root, {"reg", "query", runKey});
    EXPECT_EQ(query.exitCode, 0) << query.output;
    EXPECT_FALSE(hasLineWith(query.output, {"evil"})) << query.output;

    // --restore puts them back, again while Wine runs.
    program.emplace(*wine_, root);
    ASSERT_TRUE(program->running()) << "cmd.exe did not keep Wine running";
    const ProgramRun restore = velmora(root, {"--restore"});
    EXPECT_EQ(restore.exitCode, 0) << restore.output;
    EXPECT_THAT(restore.output, HasSubstr("registry changes go through its Wine"))
        << restore.output;
    EXPECT_THAT(restore.output, Not(HasSubstr("Could not put back"))) << restore.output;
    const WineRun back =
        wine_->run(root, {"cmd", "/c", "reg", "query", runKey, "&", "reg", "query", ownKey});
    EXPECT_TRUE(
        hasLineWith(back.output, {"evil", "REG_SZ", "\"C:\\Server Trojan\\evil.exe\" /auto"}))
        << back.output;
    // `reg query` shows a DWORD in hex, so 7 reads as 0x7.
    EXPECT_TRUE(hasLineWith(back.output, {"config", "REG_DWORD", "0x7"})) << back.output;
    program->end();
    // After end() the server has written the restored key into user.reg.
    EXPECT_THAT(readHostFile(root / "user.reg"), HasSubstr("Server Trojan"));
    fs::remove(database);
}

TEST_F(WineTest, EveryKindOfValueGoesThroughTheRunningWineUnchanged) {
    using namespace std::string_literals;
    const fs::path& root = wineMade();
    const platform::Prefix prefix(root);
    RunningProgram program(*wine_, root);
    ASSERT_TRUE(program.running()) << "cmd.exe did not keep Wine running";
    constexpr const char* kKey = "Software\\Velmora Through Wine";
    // An in-memory tree, imported below in one step under kKey.
    platform::RegistryFile tree = platform::RegistryFile::newFile("REGISTRY\\User");
    // The values cover a default name with quotes, a non-ASCII name of expand type, a multi-string
    // with embedded NULs (the s literal keeps them) and a DWORD.
    std::vector<platform::RegValue> values = {
        platform::RegValue::text("", "C:\\a \"quoted\" path\\x.exe"),
        platform::RegValue::text("caf\u00e9 \u2603", "snow \u2603", platform::kRegExpandSz),
        platform::RegValue::text("list", "one\0two words\0"s, platform::kRegMultiSz),
        platform::RegValue::dword("number", 0xdeadbeef),
    };
    platform::RegValue binary;
    binary.name = "bytes";
    binary.type = platform::kRegBinary;
    // Each byte is i*7 cut to a byte: i = 37 gives 259, stored as 3.
    for (int i = 0; i < 100; ++i) binary.data.push_back(char(i * 7));
    values.push_back(binary);
    for (const auto& value : values) tree.setValue(kKey, value, true, 0);
    tree.setValue(std::string(kKey) + "\\Sub", platform::RegValue::text("x", "y"), true, 0);

    platform::Registry registry(prefix);
    // Inside a batch, with the server running, changes go through Wine; the assertion checks that
    // route before anything is written.
    registry.beginBatch();
    ASSERT_EQ(registry.changeRoute().way, platform::Registry::ChangeRoute::Way::Wine);
    EXPECT_EQ(registry.importTree(RegRoot::CurrentUser, kKey, tree), platform::RegStatus::Ok)
        << registry.changeProblem();
    for (const auto& value : values) {
        const auto back = registry.readValue(RegRoot::CurrentUser, kKey, value.name);
        ASSERT_TRUE(back) << value.name;
        EXPECT_EQ(back->type, value.type) << value.name;
        EXPECT_EQ(back->data, value.data) << value.name;
    }
    EXPECT_EQ(registry.deleteValue(RegRoot::CurrentUser, kKey, "number"), platform::RegStatus::Ok);
    // The second delete reports NotFound, so the first one took effect at once and was not merely
    // queued.
    EXPECT_EQ(registry.deleteValue(RegRoot::CurrentUser, kKey, "number"),
              platform::RegStatus::NotFound);
    EXPECT_EQ(registry.deleteKey(RegRoot::CurrentUser, kKey), platform::RegStatus::Ok);
    // Deleting kKey also removes its Sub key.
    EXPECT_FALSE(registry.keyExists(RegRoot::CurrentUser, std::string(kKey) + "\\Sub"));
    EXPECT_EQ(registry.deleteKey(RegRoot::CurrentUser, kKey), platform::RegStatus::NotFound);
    EXPECT_EQ(registry.commitBatch().user, platform::RegStatus::Ok);
    // Outside of a batch the files are still the server's alone.
    EXPECT_EQ(registry.createKey(RegRoot::CurrentUser, kKey), platform::RegStatus::Busy);
}

TEST_F(WineTest, VelmoraReadsTheVersionWineKeeps) {
    const fs::path& root = wineMade();
    // winecfg sets the version in the prefix; runAndWait makes sure the files hold it before
    // Velmora reads them.
    const WineRun set = wine_->runAndWait(root, {"winecfg", "-v", "winxp64"});
    ASSERT_EQ(set.exitCode, 0) << set.output;
    const ProgramRun run = velmora(root, {"-x", folder("empty").string()});
    EXPECT_THAT(run.output, HasSubstr("System Is Windows NT (5.2 (3790.Service Pack 2))"));
}

// The text of every file below `folder`, one after the other.
std::string textBelow(const fs::path& folder) {
    // An error stops the walk without a report, so a missing folder gives empty text.
    std::string text;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file()) text += readHostFile(it->path());
    }
    return text;
}

// Key names that break the lines of Wine's reg export: brackets come back through the undo
// record and --restore as they were; a line break, which an export cannot show, leaves its key
// in place rather than in a record holding values that were never there.
TEST_F(WineTest, KeyNamesThatBreakExportLinesComeBackWholeOrAreLeftInPlace) {
    const fs::path& root = wineMade();
    const platform::Prefix prefix(root);
    const std::string trojanText = "velmora: a trojan with odd key names, " + kTestFile;
    const std::string brackets = "Software\\Bracket Trojan";
    const std::string forged = "Software\\Forged Trojan";
    const std::string forgedCr = "Software\\Forged Trojan CR";
    // A name that forges a value and, through subkeys of its own, the lines of a real key.
    const std::string forging =
        forged + "\\a]\n\"Forged\"=\"x\"\n[HKEY_CURRENT_USER\\" + forged + "\\b";
    // One that forges a value and ends in a comment, with the line ends of the export's own.
    const std::string forgingCr = forgedCr + "\\a]\r\n\"Forged\"=\"x\"\r\n;";
    const fs::path database =
        *platform::hostPath(prefix, "C:\\Program Files\\Velmora\\velmora.vdb");
    writeTrojanDatabase(
        database,
        {{"Odd Names Trojan",
          {fingerprintOf(trojanText)},
          {"1,odd.exe", "3,HKCU\\" + brackets, "3,HKCU\\" + forged, "3,HKCU\\" + forgedCr}}});
    const fs::path trojanFolder = *platform::hostPath(prefix, "C:\\Odd Names");
    writeHostFile(trojanFolder / "odd.exe", trojanText);
    {
        // Written while no server runs; a Windows program makes such names as easily.
        platform::Registry files(prefix);
        using platform::RegValue;
        // Written straight into the files before any server starts.
        for (const auto& [key, value] : std::vector<std::pair<std::string, RegValue>>{
                 {brackets, RegValue::text("v", "1")},
                 {brackets + "\\x]y", RegValue::text("w]", "[2]")},
                 {brackets + "\\x]y\\[z]", RegValue::dword("n", 3)},
                 {forged, RegValue::text("top", "1")},
                 {forged + "\\b", RegValue::text("bval", "2")},
                 {forging, RegValue::text("real", "value")},
                 {forgingCr, RegValue::text("real", "value")}})
            ASSERT_EQ(files.setValue(RegRoot::CurrentUser, key, value), platform::RegStatus::Ok);
        ASSERT_EQ(files.createKey(RegRoot::CurrentUser, brackets + "\\q]"),
                  platform::RegStatus::Ok);
    }

    // The clean and restore below both run while Wine is running.
    std::optional<RunningProgram> program(std::in_place, *wine_, root);
    ASSERT_TRUE(program->running()) << "cmd.exe did not keep Wine running";
    const ProgramRun clean = velmora(root, {"-x", "-c", trojanFolder.string()});
    // Both forging keys must be left in place, with line break as the reason.
    for (const std::string& key : {forged, forgedCr}) {
        EXPECT_TRUE(hasLineWith(
            clean.output,
            {"CLEAN: HKEY_CURRENT_USER\\" + key + " was left as it is: ", "line break"}))
            << clean.output;
    }
    // No undo record may hold the forged value.
    EXPECT_THAT(textBelow(root / "drive_c/Program Files/Velmora/Undo"),
                Not(HasSubstr("\"Forged\"")));
    const ProgramRun restore = velmora(root, {"--restore"});
    EXPECT_EQ(restore.exitCode, 0) << restore.output;
    EXPECT_THAT(restore.output, HasSubstr("registry changes go through its Wine"));
    program->end();

    platform::Registry files(prefix);
    // The bracket keys come back with their names, values and types as they were.
    EXPECT_EQ(files.readString(RegRoot::CurrentUser, brackets, "v"), "1");
    EXPECT_EQ(files.readString(RegRoot::CurrentUser, brackets + "\\x]y", "w]"), "[2]");
    const auto n = files.readValue(RegRoot::CurrentUser, brackets + "\\x]y\\[z]", "n");
    // A DWORD of 3 is stored as four little-endian bytes.
    EXPECT_TRUE(n && n->type == platform::kRegDword && n->data == std::string("\3\0\0\0", 4));
    EXPECT_TRUE(files.keyExists(RegRoot::CurrentUser, brackets + "\\q]"));
    EXPECT_EQ(files.readString(RegRoot::CurrentUser, forging, "real"), "value");
    EXPECT_EQ(files.readString(RegRoot::CurrentUser, forgingCr, "real"), "value");
    EXPECT_EQ(files.readString(RegRoot::CurrentUser, forged + "\\b", "bval"), "2");
    // forged\b keeps only its own value; nothing from the forging name was added to it.
    EXPECT_EQ(files.valueNames(RegRoot::CurrentUser, forged + "\\b"),
              std::vector<std::string>{"bval"});
    // forged\a must not exist, so no key was made from the forged lines.
    EXPECT_FALSE(files.keyExists(RegRoot::CurrentUser, forged + "\\a"));
    fs::remove(database);
}

// Wine's server keeps the registry in its memory and writes its files now and then: a change
// it has taken is lost when it ends before it writes them. A clean through Wine counts its
// registry steps done only once the files show them; until then they stay in the journal,
// and the next run carries them out.
TEST_F(WineTest, ACleanThroughWineIsDoneOnlyOnceWineHasWrittenItsFiles) {
    const fs::path& root = wineMade();
    const platform::Prefix prefix(root);
    const std::string trojanText = "velmora: a trojan whose removal Wine never wrote, " + kTestFile;
    const std::string ownKey = "Software\\Unwritten Trojan";
    const fs::path database =
        *platform::hostPath(prefix, "C:\\Program Files\\Velmora\\velmora.vdb");
    writeTrojanDatabase(
        database,
        {{"Unwritten Trojan",
          {fingerprintOf(trojanText)},
          {"1,unwritten.exe", "2,unwritten.exe,HKCU\\" + std::string(kRun), "3,HKCU\\" + ownKey}}});
    const fs::path trojanFolder = *platform::hostPath(prefix, "C:\\Unwritten");
    writeHostFile(trojanFolder / "unwritten.exe", trojanText);
    {
        platform::Registry files(prefix);
        ASSERT_EQ(
            files.setValue(RegRoot::CurrentUser, kRun,
                           platform::RegValue::text("unwritten", "C:\\Unwritten\\unwritten.exe")),
            platform::RegStatus::Ok);
        ASSERT_EQ(files.setValue(RegRoot::CurrentUser, ownKey, platform::RegValue::dword("n", 1)),
                  platform::RegStatus::Ok);
    }
    // A first run makes what Velmora keeps beside the registry files.
    ASSERT_EQ(velmora(root, {"-x", folder("empty").string()}).exitCode, 0);

    // The server cannot put its files in place, and ends without them; the rest of the prefix
    // stays writable for the clean's own records. The read-only files are mounts of the
    // test's own, so the server is started after them, among them.
    for (int i = 0; i < 300 && platform::wineServerRunning(root); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(platform::wineServerRunning(root)) << "an earlier Wine server does not end";
    ProgramRun clean;
    {
        // Both registry files are locked before the server starts; the rest of the prefix stays
        // writable.
        Unchangeable user(root / "user.reg"), machine(root / "system.reg");
        if (!user.ok() || !machine.ok())
            GTEST_SKIP() << "cannot make the registry files unchangeable here";
        RunningProgram program(*wine_, root);
        ASSERT_TRUE(program.running()) << "cmd.exe did not keep Wine running";
        // The clean runs while the server holds the changes but cannot write its files;
        // program.end() then ends the server without them.
        clean = velmora(root, {"-x", "-c", trojanFolder.string()});
        program.end();
    }
    EXPECT_THAT(clean.output, Not(HasSubstr("was not changed through Wine"))) << clean.output;
    EXPECT_THAT(clean.output,
                HasSubstr("CLEAN: The registry changes of this clean could not all be written."))
        << clean.output;
    EXPECT_THAT(clean.output, HasSubstr("CLEAN: Wine had not written the changes into user.reg"))
        << clean.output;
    platform::Registry files(prefix);
    // The Run value is still in the file, since Wine never wrote the clean's changes.
    ASSERT_TRUE(files.readValue(RegRoot::CurrentUser, kRun, "unwritten"));

    // A plain run with no server finishes the journal left behind and writes the changes to the
    // files directly.
    const ProgramRun next = velmora(root, {"-x", "-c", folder("empty").string()});
    EXPECT_THAT(next.output, HasSubstr("CLEAN: Finishing the clean in")) << next.output;
    EXPECT_FALSE(files.readValue(RegRoot::CurrentUser, kRun, "unwritten"));
    EXPECT_FALSE(files.keyExists(RegRoot::CurrentUser, ownKey));
    fs::remove(database);
}

}  // namespace
}  // namespace velmora::test
