// SPDX-License-Identifier: GPL-3.0-or-later
// The velmora program itself, run quietly on a temporary prefix with the shipped database.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "registry/registry.h"
#include "settings/options.h"
#include "support/runprogram.h"
#include "support/testdatabase.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The industry's anti-virus test file, which the shipped database lists.
const std::string kTestFile =
    "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

class QuietRunTest : public PrefixTest {
  protected:
    // Puts `--prefix` and the test prefix's root ahead of the caller's arguments, so every run in
    // these tests works on the temporary prefix. It also empties `VELMORA_PREFIX` so the
    // environment names no other prefix, and sets `LC_ALL=C` so the printed text the tests search
    // for does not follow the host's locale.
    ProgramRun velmora(std::vector<std::string> args) {
        args.insert(args.begin(), {"--prefix", env.root().string()});
        return runProgram("velmora", args, {"VELMORA_PREFIX=", "LC_ALL=C"});
    }
};

// Runs without a prefix: `--version` and `--help` are expected to answer before any prefix is
// needed, and help exits with 0.
TEST_F(QuietRunTest, VersionAndHelp) {
    EXPECT_THAT(runProgram("velmora", {"--version"}).output, HasSubstr("Velmora 3.1"));
    const ProgramRun help = runProgram("velmora", {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.output, HasSubstr("--prefix"));
}

// The prefix folder `fresh` does not exist before the run. A quiet scan of an empty folder must
// exit with 0 and leave behind the database, `system.reg` and `win.ini` that a first run lays out.
TEST_F(QuietRunTest, FirstRunCreatesThePrefixWithTheDatabase) {
    const auto root = env.base() / "fresh";
    const ProgramRun run =
        runProgram("velmora", {"--prefix", root.string(), "-x", env.makeFolder("empty").string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(root / "drive_c/Program Files/Velmora/velmora.vdb"));
    EXPECT_TRUE(std::filesystem::exists(root / "system.reg"));
    EXPECT_TRUE(std::filesystem::exists(root / "drive_c/windows/win.ini"));
}

// Exit code 1 means something was found, against 0 in NothingFoundSaysSoAndEnds. The host folder
// is reached through Z:, so the nested path is reported with backslashes. A copy with a trailing
// CR LF is still reported, while `plain.txt` with the very same bytes is expected not to appear.
TEST_F(QuietRunTest, FindsTheTestFileInNamedFilesAndFolders) {
    const auto folder = env.makeFolder("downloads");
    writeHostFile(folder / "deep/er/test.com", kTestFile);
    writeHostFile(folder / "plain.txt", kTestFile);
    writeHostFile(folder / "crlf.bin", kTestFile + "\r\n");

    const ProgramRun run = velmora({"-x", folder.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.output, HasSubstr("*** Begin Session ***"));
    EXPECT_THAT(run.output, HasSubstr("Load Database"));
    EXPECT_THAT(run.output, HasSubstr("which was found in Z:"));
    EXPECT_THAT(run.output, HasSubstr("deep\\er\\test.com"));
    EXPECT_THAT(run.output, HasSubstr("crlf.bin"));
    EXPECT_THAT(run.output, Not(HasSubstr("plain.txt")));
    EXPECT_THAT(run.output, HasSubstr("*** End Session ***"));
    const std::string log = readHostFile(env.host("C:\\Program Files\\Velmora\\logfile.txt"));
    // The log must record loading the database before the first cleaner record is built.
    EXPECT_LT(log.find("Load Database"), log.find("Constructing Cleaner Record for "));
}

TEST_F(QuietRunTest, NothingFoundSaysSoAndEnds) {
    const auto folder = env.makeFolder("empty");
    const ProgramRun run = velmora({"-x", folder.string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_THAT(run.output, HasSubstr("No trojans were detected."));
}

// The host file name holds a backslash, which no Windows path under Z: can express. The run must
// fail with "cannot name" instead of reading the argument any other way.
TEST_F(QuietRunTest, APathThatIsNoWindowsPathIsRefusedNotTakenForASwitch) {
    const auto folder = env.makeFolder("odd");
    writeHostFile(folder / "a\\b.exe", kTestFile);
    const ProgramRun run = velmora({"-x", (folder / "a\\b.exe").string()});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_THAT(run.output, HasSubstr("cannot name"));

    // Drive letter `c` exists in the prefix but `q` is not mapped, so the whole run is refused and
    // nothing is scanned.
    const ProgramRun noDrive = velmora({"-x", "--drives", "cq"});
    EXPECT_NE(noDrive.exitCode, 0);
    EXPECT_THAT(noDrive.output, HasSubstr("the prefix has no drive Q:"));
}

// The key path starts with a backslash here, unlike the `kRun` constants in the other files. The
// three Run values differ in argument, letter case and root, and the test expects both "evil"
// values to go while "good" stays. This implies that matching ignores trailing arguments and case.
TEST_F(QuietRunTest, CleansWhatItFindsWithTheShippedDatabase) {
    const char* run = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const auto d = env.mapDrive('d');
    writeHostFile(d / "one" / "testfile.com", kTestFile);
    writeHostFile(d / "two" / "testfile.com", kTestFile + "\n");
    env.setRegistryString(platform::RegRoot::CurrentUser, run, "evil", "D:\\one\\testfile.com /s");
    env.setRegistryString(platform::RegRoot::CurrentUser, run, "good", "C:\\good.exe");
    env.setRegistryString(platform::RegRoot::LocalMachine, run, "evil", "d:\\two\\TESTFILE.COM");

    // The first clean covers only folder `one` and removes its file outright, since no backup is
    // asked for.
    const ProgramRun clean = velmora({"-x", "-c", (d / "one").string()});
    EXPECT_EQ(clean.exitCode, 1) << clean.output;
    EXPECT_FALSE(std::filesystem::exists(d / "one" / "testfile.com"));
    // With `-b` the removed file is kept beside it as `testfile.com.vr3` with its exact bytes,
    // including the trailing newline.
    const ProgramRun backup = velmora({"-x", "-c", "-b", (d / "two").string()});
    EXPECT_EQ(backup.exitCode, 1) << backup.output;
    EXPECT_FALSE(std::filesystem::exists(d / "two" / "testfile.com"));
    EXPECT_EQ(readHostFile(d / "two" / "testfile.com.vr3"), kTestFile + "\n");

    platform::Registry registry(env.prefix());
    EXPECT_FALSE(registry.readValue(platform::RegRoot::CurrentUser, run, "evil"));
    EXPECT_TRUE(registry.readValue(platform::RegRoot::CurrentUser, run, "good"));
    EXPECT_FALSE(registry.readValue(platform::RegRoot::LocalMachine, run, "evil"));
    // After values were deleted, both registry files must still parse as a whole.
    for (const auto& file : {env.root() / "user.reg", env.root() / "system.reg"}) {
        EXPECT_TRUE(platform::RegistryFile::parse(readHostFile(file))) << file;
    }
    // Each expected line is searched from where the previous one was found, so the lines must
    // appear in this order. Once one is missing, `at` becomes npos and every later search fails as
    // well.
    size_t at = 0;
    for (const std::string line :
         {"] Cleaning Anti-Virus-Test-File", "] CLEAN: Cleaning ID = 1, Local File",
          "] CLEAN: Cleaning ID = 2, Local Registry", "] *** End Session ***"}) {
        at = clean.output.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << "\n" << clean.output;
    }
}

// The database is replaced with two entries fingerprinted from the sleeper's actual bytes and from
// the test file. The scan can then match a running process by its file.
TEST_F(QuietRunTest, DriveScanEndsATrojanProcessAndReportsTheDrive) {
    const auto d = env.mapDrive('d');
    makeUniqueSleeper(d / "sleeper.exe");
    writeHostFile(d / "sub" / "test.com", kTestFile);
    writeTrojanDatabase(env.host("C:\\Program Files\\Velmora\\velmora.vdb"),
                        {{"Sleeper", {fingerprintOf(readHostFile(d / "sleeper.exe"))}},
                         {"Test", {fingerprintOf(kTestFile)}}});
    pid_t pid = 0;
    const std::string exe = (d / "sleeper.exe").string();
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("30"), nullptr};
    // The sleeper is started with argument "30" so it is still running when the scan begins. The
    // scan is expected to end it during the memory pass.
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);

    const ProgramRun run = velmora({"-x", "--drives", "d"});
    int status = 0;
    // WNOHANG only checks whether the sleeper has already exited. If it has not, it is killed and
    // reaped so that no child outlives the test, and the test then fails.
    const bool ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) ::kill(pid, SIGKILL), ::waitpid(pid, &status, 0);
    EXPECT_TRUE(ended);
    EXPECT_EQ(run.exitCode, 1);
    // "File count is 2" counts `sleeper.exe` and `sub/test.com`, the only two files on D:.
    const std::vector<std::string> expected = {
        "Beginning Scan",
        "Scanning active memory...",
        "Removing D:\\sleeper.exe from active memory.",
        "Active memory scan complete.",
        "File Count for Drive D",
        "File count is 2",
        "Scanning Drive D",
        "Constructing Cleaner Record for Test which was found in D:\\sub\\test.com",
        "Scan Complete",
        "*** End Session ***",
    };
    // Unlike the loop in CleansWhatItFindsWithTheShippedDatabase, `at` only moves on a hit. One
    // missing line then fails alone, and the later lines are still checked in order.
    size_t at = 0;
    for (const std::string& line : expected) {
        const size_t found = run.output.find("] " + line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << run.output;
        if (found != std::string::npos) at = found;
    }
}

// The stored options turn autoclean off, and the update mirror points at a folder that does not
// exist.
TEST_F(QuietRunTest, DriveScanSwitchesHoldForTheRunAndUpdateScansNothing) {
    const auto d = env.mapDrive('d');
    writeHostFile(d / "sub" / "test.com", kTestFile);
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "autoclean", "0");

    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "updatemirrors",
                          "file://" + (env.base() / "no-mirror").string());
    // `-u` with `--drives` must only update: exit code 2, no scan started, and the test file left
    // in place.
    const ProgramRun update = velmora({"-u", "--drives", "d"});
    // The updater finds nothing it may take, and -u ends with its status.
    EXPECT_EQ(update.exitCode, 2) << update.output;
    EXPECT_THAT(update.output, Not(HasSubstr("Beginning Scan")));
    EXPECT_TRUE(std::filesystem::exists(d / "sub" / "test.com"));

    // Start-up loads backup and autoclean from the registry; the switches still win.
    const ProgramRun clean = velmora({"-x", "-b", "-c", "--drives", "d"});
    // Exit 1 with the file removed and a `.vr3` copy present shows that `-c` and `-b` on the
    // command line override autoclean "0" from the registry.
    EXPECT_EQ(clean.exitCode, 1) << clean.output;
    EXPECT_FALSE(std::filesystem::exists(d / "sub" / "test.com"));
    EXPECT_EQ(readHostFile(d / "sub" / "test.com.vr3"), kTestFile);
}

// One session serves quiet runs and windows alike: a letter named twice is one drive,
// scanned once, whichever way the run shows itself.
TEST_F(QuietRunTest, ADriveNamedTwiceIsScannedOnceWithOrWithoutWindows) {
    // The stored options turn off "splash" and "updatechk" before the windowed run below starts.
    const auto d = env.mapDrive('d');
    writeHostFile(d / "sub" / "test.com", kTestFile);
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "splash", "0");
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "updatechk", "0");
    const auto logFile = env.host("C:\\Program Files\\Velmora\\logfile.txt");
    // Counts occurrences, restarting one character after each hit. For example, "] Scanning Drive
    // D" appearing twice in the text gives 2.
    const auto count = [](const std::string& text, const std::string& line) {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    };

    // "dd" names drive D twice; the output must hold exactly one "Scanning Drive D".
    const ProgramRun quiet = velmora({"-x", "--drives", "dd"});
    EXPECT_EQ(quiet.exitCode, 1) << quiet.output;
    EXPECT_EQ(count(quiet.output, "] Scanning Drive D"), 1u) << quiet.output;

    // With windows the session stays open after the scan: the log says when it is done.
    std::filesystem::remove(logFile);
    // The windowed run prints nothing to wait on, so only its log is read. The log was removed
    // first so that a count cannot pick up lines from the quiet run. The offscreen Qt platform
    // lets windows open without a display.
    const pid_t pid = startProgram("velmora", {"--prefix", env.root().string(), "--drives", "dd"},
                                   {"VELMORA_PREFIX=", "LC_ALL=C", "QT_QPA_PLATFORM=offscreen"});
    ASSERT_GT(pid, 0);
    std::string log;
    // Polls every 100 ms, at most 600 times (about 60 seconds), until the log holds "Scan
    // Complete". The file is read only once it exists, and `ec` keeps a missing file from
    // throwing.
    for (int i = 0; i < 600 && count(log, "] Scan Complete") == 0; ++i) {
        ::usleep(100 * 1000);
        std::error_code ec;
        if (std::filesystem::exists(logFile, ec)) log = readHostFile(logFile);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(count(log, "] Scanning Drive D"), 1u) << log;
    EXPECT_EQ(count(log, "] Constructing Cleaner Record for Anti-Virus-Test-File"), 1u) << log;
}

// A default prefix with C: and Z: ticked, Z: reaching the prefix's own drive_c: here through
// the prefix's parent folder rather than the host's root, which would take the test over the
// whole machine. The test file is found once, under C:, and each file is counted once.
TEST_F(QuietRunTest, DrivesCAndZScanEachFileOfDriveCOnce) {
    // Z: is mapped to the folder that holds the prefix, so the prefix's `drive_c` is reachable as
    // `Z:\prefix\drive_c`. This is the same folder as C:.
    env.mapDriveTo('z', env.base());
    env.writeFile("C:\\users\\dropped\\test.com", kTestFile);
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "splash", "0");
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "updatechk", "0");
    const auto count = [](const std::string& text, const std::string& line) {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    };
    // Reads the number after the first "] File count is ", whose 16 characters are skipped. For
    // example, "] File count is 2" gives 2, and a missing line gives -1.
    const auto fileCount = [](const std::string& output) {
        const size_t at = output.find("] File count is ");
        return at == std::string::npos ? -1L : std::stol(output.substr(at + 16));
    };

    // With both C: and Z: ticked, the test file must be reported once and under C:. The copy of
    // the folder under Z: is skipped with a single message.
    const ProgramRun both = velmora({"-x", "--drives", "cz"});
    EXPECT_EQ(both.exitCode, 1) << both.output;
    EXPECT_EQ(count(both.output, "] Constructing Cleaner Record for Anti-Virus-Test-File"), 1u)
        << both.output;
    EXPECT_THAT(both.output, HasSubstr("which was found in C:\\users\\dropped\\test.com"));
    EXPECT_EQ(count(both.output,
                    "] Skipped Z:\\prefix\\drive_c: the same folder as C:\\, "
                    "scanned once."),
              1u)
        << both.output;

    // Z: alone reaches every file C: and Z: together reach.
    const ProgramRun zOnly = velmora({"-x", "--drives", "z"});
    const ProgramRun cOnly = velmora({"-x", "--drives", "c"});
    EXPECT_THAT(zOnly.output, HasSubstr("which was found in Z:\\prefix\\drive_c\\users"));
    // Z: alone reaches everything C: and Z: reach together, so its count equals the combined one,
    // and both are larger than C: alone.
    EXPECT_GT(fileCount(both.output), fileCount(cOnly.output));
    EXPECT_EQ(fileCount(both.output), fileCount(zOnly.output)) << both.output << zOnly.output;
}

// Standard output is a pipe whose read end is already closed, so any write to it fails. The run
// must still remove the file, exit with 1 and log the end of the session.
TEST_F(QuietRunTest, AReaderThatGoesAwayDoesNotStopTheClean) {
    const auto d = env.mapDrive('d');
    writeHostFile(d / "one" / "testfile.com", kTestFile);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);  // nobody reads what the run prints
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both the file actions and the attributes apply only to the spawned child: its descriptor 1
    // becomes the write end of the pipe.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // The run starts with SIGPIPE at its default, whatever the test runner chose.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &pipeSignal);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    // `argv` points into the strings held by `args`, so `args` must live until `posix_spawn` has
    // returned. The run is started from the build folder, not found through a search.
    std::vector<std::string> args = {std::string(VELMORA_BINARY_DIR) + "/velmora",
                                     "--prefix",
                                     env.root().string(),
                                     "-x",
                                     "-c",
                                     (d / "one").string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_FALSE(std::filesystem::exists(d / "one" / "testfile.com"));
    EXPECT_THAT(readHostFile(env.host("C:\\Program Files\\Velmora\\logfile.txt")),
                HasSubstr("*** End Session ***"));
}

}  // namespace
}  // namespace velmora::test

namespace velmora::test {
namespace {

// Empties every variable a window could use to reach a display. The prefix variable is emptied
// too.
TEST_F(QuietRunTest, WithoutADisplayOnlyAQuietRunWorks) {
    const std::vector<std::string> noDisplay{
        "VELMORA_PREFIX=", "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
    const std::string folder = env.makeFolder("empty").string();
    // Without `-x` the run wants windows, so it must exit with 2 and point to `velmora -x`. The
    // same arguments with `-x` must scan normally.
    const ProgramRun windowed =
        runProgram("velmora", {"--prefix", env.root().string(), folder}, noDisplay);
    EXPECT_EQ(windowed.exitCode, 2);
    EXPECT_THAT(windowed.output, HasSubstr("no display to show windows on"));
    EXPECT_THAT(windowed.output, HasSubstr("velmora -x"));
    const ProgramRun quiet =
        runProgram("velmora", {"--prefix", env.root().string(), "-x", folder}, noDisplay);
    EXPECT_EQ(quiet.exitCode, 0) << quiet.output;
    EXPECT_THAT(quiet.output, HasSubstr("No trojans were detected."));
}

}  // namespace
}  // namespace velmora::test
