// SPDX-License-Identifier: GPL-3.0-or-later
// The velmora program as a Linux user meets it: which prefix a run takes and makes, what a
// wrong or empty command line says, what a root run leaves in a user's prefix, the progress
// line on a terminal and the summary at the end of a quiet scan.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/runprogram.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The standard antivirus test file's text: the scans below report it as Anti-Virus-Test-File, so
// any folder holding it gives one find without a real trojan.
const std::string kTestFile =
    "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
// Empty VELMORA_PREFIX and WINEPREFIX keep the caller's environment from choosing a prefix, so
// only --prefix decides; LC_ALL=C keeps the messages in the form the tests match word for word.
const std::vector<std::string> kEnv = {"VELMORA_PREFIX=", "WINEPREFIX=", "LC_ALL=C"};
// The all-clear line, checked to be absent wherever a run found something or could not look at a
// path.
constexpr const char* kAllClear = "No trojans were detected.";

class LinuxCommandLineTest : public PrefixTest {
  protected:
    ProgramRun velmora(std::vector<std::string> args) {
        // --prefix goes first so that every run of this helper works on the test's own prefix,
        // whatever args hold.
        args.insert(args.begin(), {"--prefix", env.root().string()});
        return runProgram("velmora", args, kEnv, true);
    }
    // Makes a fresh folder under the test base with one test.com holding kTestFile and returns its
    // path; a different name gives a test a second infected folder.
    std::string infectedFolder(const char* name = "infected") {
        const fs::path folder = env.makeFolder(name);
        writeHostFile(folder / "test.com", kTestFile);
        return folder.string();
    }
};

// Every wrong command line must end with code 2, one error line plus the help hint on stderr, and
// nothing at all on stdout.
TEST_F(LinuxCommandLineTest, WrongCommandLinesSayOneLineAndEndWithTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Short switches are read letter by letter, so -xq names the unknown letter q together with
    // the group it came in.
    const Case cases[] = {
        {{"-x"}, "velmora: nothing to scan: name files or folders, or drives with --drives"},
        {{"-xb"}, "velmora: nothing to scan: name files or folders, or drives with --drives"},
        {{"-xq", "/tmp"}, "velmora: unknown option -q in -xq"},
        {{"--frobnicate"}, "velmora: unknown option --frobnicate"},
        {{"-x", "--drives"}, "velmora: --drives needs a value"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = velmora(c.args);
        // c.args[0] in the message tells which case failed.
        EXPECT_EQ(run.exitCode, 2) << c.args[0];
        EXPECT_EQ(run.errors, c.error + "\nTry 'velmora --help'.\n") << c.args[0];
        EXPECT_EQ(run.output, "") << c.args[0];
    }
}

TEST_F(LinuxCommandLineTest, AMissingPathIsNamedAndNeverGivesTheAllClear) {
    const std::string typo = (env.base() / "Downlaods").string();
    const ProgramRun run = velmora({"-x", typo});
    // Code 2 for a path that is not there, and its full host path is named on stderr.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.errors, HasSubstr("velmora: " + typo + ": no such file or folder\n"));
    EXPECT_THAT(run.output, Not(HasSubstr(kAllClear)));
    // Among paths that are there, the missing one still withholds the all-clear.
    const ProgramRun mixed = velmora({"-x", env.makeFolder("fine").string(), typo});
    // Code 2 wins over the clean result of the folder that is there.
    EXPECT_EQ(mixed.exitCode, 2);
    EXPECT_THAT(mixed.output, Not(HasSubstr(kAllClear)));
}

TEST_F(LinuxCommandLineTest, ShortSwitchesCombine) {
    // -xc acts as -x -c: the clean removes test.com and the run ends 1 because a trojan was found.
    const std::string cleaned = infectedFolder("cleaned");
    const ProgramRun clean = velmora({"-xc", cleaned});
    EXPECT_EQ(clean.exitCode, 1) << clean.output << clean.errors;
    EXPECT_FALSE(fs::exists(cleaned + "/test.com"));

    const std::string backed = infectedFolder("backed");
    const ProgramRun backup = velmora({"-xbc", backed});
    EXPECT_EQ(backup.exitCode, 1) << backup.output << backup.errors;
    EXPECT_FALSE(fs::exists(backed + "/test.com"));
    // With b added, a test.com.vr3 is left beside where the removed file was.
    EXPECT_TRUE(fs::exists(backed + "/test.com.vr3"));

    // --opt=value names the same prefix as --opt value.
    const ProgramRun joined = runProgram(
        "velmora", {"--prefix=" + env.root().string(), "-x", env.makeFolder("e").string()}, kEnv);
    // Folder e is empty, so the scan finds nothing and ends 0; the Prefix line must show the same
    // path as the split form gives.
    EXPECT_EQ(joined.exitCode, 0);
    EXPECT_THAT(joined.output, HasSubstr("Prefix: " + env.root().string() + "\n"));
}

TEST_F(LinuxCommandLineTest, APrefixIsMadeOnlyInAMissingOrEmptyFolder) {
    const std::string folder = env.makeFolder("scan").string();
    // A typo of a prefix's name makes a new one, but says so and names it.
    const fs::path typo = env.base() / ".wnie";
    const ProgramRun made =
        runProgram("velmora", {"--prefix", typo.string(), "-x", folder}, kEnv, true);
    // The new-prefix note goes to stderr while the session lines go to stdout; dosdevices/ inside
    // the folder shows the prefix was made.
    EXPECT_EQ(made.exitCode, 0) << made.errors;
    EXPECT_THAT(made.errors, HasSubstr("velmora: made a new prefix in " + typo.string() + "\n"));
    EXPECT_THAT(made.output, HasSubstr("] *** Begin Session ***\n"));
    EXPECT_THAT(made.output, HasSubstr("] Prefix: " + typo.string() + "\n"));
    EXPECT_TRUE(fs::is_directory(typo / "dosdevices"));

    const fs::path empty = env.makeFolder("empty");
    // An existing empty folder is made into a prefix just as a missing one is.
    EXPECT_EQ(runProgram("velmora", {"--prefix", empty.string(), "-x", folder}, kEnv).exitCode, 0);
    EXPECT_TRUE(fs::is_directory(empty / "dosdevices"));

    // A folder of someone's own files is no prefix: refused, and left as it was.
    const fs::path downloads = env.makeFolder("Downloads");
    writeHostFile(downloads / "report.pdf", "mine");
    const ProgramRun refused =
        runProgram("velmora", {"--prefix", downloads.string(), "-x", folder}, kEnv, true);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_THAT(refused.errors,
                HasSubstr(downloads.string() +
                          " is not a prefix: it has no dosdevices/, drive_c/, system.reg, "
                          "user.reg. Name a prefix, or a missing or empty folder for a new one"));
    // Exactly one entry, report.pdf, means nothing was added, not even dosdevices/.
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), {}), 1);
}

TEST_F(LinuxCommandLineTest, ThePrefixComesFromTheOptionThenVelmoraPrefixThenWinePrefix) {
    const std::string folder = env.makeFolder("scan").string();
    // other is the value given to every lower-ranked source in each case, so each check shows the
    // higher source winning.
    const fs::path other = env.base() / "other";
    const auto prefixLine = [&](const std::vector<std::string>& args,
                                const std::vector<std::string>& vars) {
        const ProgramRun run = runProgram("velmora", args, vars);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // Returns the rest of the "] Prefix: " line; 10 is that marker's length, so "...] Prefix:
        // /p\n" gives "/p", and no such line gives an empty string.
        const size_t at = run.output.find("] Prefix: ");
        return at == std::string::npos
                   ? std::string()
                   : run.output.substr(at + 10, run.output.find('\n', at) - at - 10);
    };
    const std::string root = env.root().string();
    EXPECT_EQ(prefixLine({"-x", folder}, {"VELMORA_PREFIX=", "WINEPREFIX=" + root}), root);
    EXPECT_EQ(
        prefixLine({"-x", folder}, {"VELMORA_PREFIX=" + root, "WINEPREFIX=" + other.string()}),
        root);
    EXPECT_EQ(prefixLine({"--prefix", root, "-x", folder},
                         {"VELMORA_PREFIX=" + other.string(), "WINEPREFIX=" + other.string()}),
              root);
    // A source that lost is never made into a prefix.
    EXPECT_FALSE(fs::exists(other));
}

TEST_F(LinuxCommandLineTest, ProblemLinesCarryTheHostPath) {
    const std::string missing = (env.base() / "gone.exe").string();
    const ProgramRun run = velmora({"-x", missing});
    // The stderr line gives the Windows-style name, then the host path in parentheses, then the
    // PROBLEM line.
    EXPECT_THAT(run.errors,
                HasSubstr("\\gone.exe (" + missing + ")\nPROBLEM: Could not scan this file.\n"));
    // The problem report itself keeps speaking Windows.
    EXPECT_THAT(readHostFile(env.host("C:\\Program Files\\Velmora\\problems.log")),
                Not(HasSubstr(missing)));
}

TEST_F(LinuxCommandLineTest, NamesNoWindowsPathCanHoldAreScannedByHostPath) {
    const fs::path folder = env.makeFolder("units");
    // A file name holding backslash escapes, as systemd unit names do, must be scanned with no
    // problem line.
    writeHostFile(folder / "system-systemd\\x2dcryptsetup.slice", "[Unit]\n");
    // A folder whose name holds a backslash: its infected file must still be found and reported by
    // host path.
    writeHostFile(folder / "odd\\dir" / "inner.com", kTestFile);
    const ProgramRun run = velmora({"-x", folder.string()});
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
    EXPECT_THAT(run.errors, Not(HasSubstr("PROBLEM")));
    EXPECT_THAT(run.output, HasSubstr("Found Anti-Virus-Test-File in " +
                                      (folder / "odd\\dir" / "inner.com").string() +
                                      ", a file no Windows path can name"));
    EXPECT_THAT(run.output, Not(HasSubstr(kAllClear)));
    EXPECT_TRUE(fs::exists(folder / "odd\\dir" / "inner.com"));  // only a person removes it

    // With the infected folder gone, the backslashed unit file alone gives code 0 and no problem.
    fs::remove_all(folder / "odd\\dir");
    const ProgramRun clean = velmora({"-x", folder.string()});
    EXPECT_EQ(clean.exitCode, 0) << clean.errors;
    EXPECT_THAT(clean.errors, Not(HasSubstr("PROBLEM")));
}

TEST_F(LinuxCommandLineTest, EveryQuietScanEndsWithASummary) {
    const ProgramRun found = velmora({"-x", "-c", infectedFolder()});
    // Counts take singular or plural by number: 1 file, 1 trojan.
    EXPECT_THAT(found.output, HasSubstr("\nSummary: 1 file scanned, 1 trojan found, 1 cleaned, "
                                        "0 problems\n"));
    const std::string missing = (env.base() / "gone.exe").string();
    const ProgramRun problem = velmora({"-x", env.makeFolder("none").string(), missing});
    // The missing path counts as one file scanned and one problem, and the summary points at
    // problems.log by its host path.
    EXPECT_THAT(
        problem.output,
        HasSubstr("\nSummary: 1 file scanned, 0 trojans found, 0 cleaned, 1 problem (see " +
                  env.host("C:\\Program Files\\Velmora\\problems.log").string() + ")\n"));
    const ProgramRun drives = velmora({"-x", "--drives", "C"});
    // A scan of drives named with --drives ends with a summary too; only its presence is checked.
    EXPECT_THAT(drives.output, HasSubstr("\nSummary: "));
    // Help, version and the undo list are no scans.
    EXPECT_THAT(velmora({"--list-undo"}).output, Not(HasSubstr("Summary: ")));
}

// What a program writes to a terminal: both its streams, through a pseudo-terminal.
ProgramRun runOnTerminal(const std::vector<std::string>& args) {
    // execv does no PATH search, so argv[0] is the full path of the built program.
    std::vector<std::string> text{std::string(VELMORA_BINARY_DIR) + "/velmora"};
    text.insert(text.end(), args.begin(), args.end());
    // argv points into the strings of text, which must live unchanged until execv; the final
    // nullptr ends the list.
    std::vector<char*> argv;
    for (std::string& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    ProgramRun run;
    int master = -1;
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 24;
    // forkpty makes the terminal the child's stdin, stdout and stderr, so both streams arrive
    // mixed on master and run.errors stays empty.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return run;
    // The child clears the prefix variables as kEnv does; 127 reports that execv failed.
    if (pid == 0) {
        ::setenv("LC_ALL", "C", 1);
        ::unsetenv("VELMORA_PREFIX");
        ::unsetenv("WINEPREFIX");
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    char buffer[4096];
    // Reads until read returns 0 or fails; on Linux a read from the master fails with EIO once the
    // child's side is closed, which ends the loop.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) run.output.append(buffer, n);
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A run ended by a signal gets -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST_F(LinuxCommandLineTest, AProgressLineOnATerminalOnly) {
    const fs::path folder = env.makeFolder("many");
    // 200 files, so the scan has a count of files to show while it runs.
    for (int i = 0; i < 200; ++i) writeHostFile(folder / ("f" + std::to_string(i) + ".exe"), "x");
    const ProgramRun terminal =
        runOnTerminal({"--prefix", env.root().string(), "-x", folder.string()});
    EXPECT_EQ(terminal.exitCode, 0) << terminal.output;
    // Drawn over itself, and erased before the next line and at the end.
    const size_t drawn = terminal.output.find("\r\033[K");
    ASSERT_NE(drawn, std::string::npos) << terminal.output;
    EXPECT_THAT(terminal.output.substr(drawn), HasSubstr(" of "));
    EXPECT_THAT(terminal.output.substr(drawn), HasSubstr(" files"));
    const size_t summary = terminal.output.find("Summary: ");
    ASSERT_NE(summary, std::string::npos);
    // The last such sequence is the final erase: it must come before the summary, and up to the
    // next newline the text after it must hold no progress count; 4 is the sequence's length.
    const size_t erased = terminal.output.rfind("\r\033[K");
    EXPECT_LT(erased, summary);
    const std::string afterErase = terminal.output.substr(erased + 4);
    EXPECT_THAT(afterErase.substr(0, afterErase.find('\n')), Not(HasSubstr(" of "))) << afterErase;

    // The same scan through a pipe writes no carriage return and no escape sequence to stderr.
    const ProgramRun pipe = velmora({"-x", folder.string()});
    EXPECT_EQ(pipe.errors.find('\r'), std::string::npos);
    EXPECT_EQ(pipe.errors.find("\033["), std::string::npos);
}

TEST_F(LinuxCommandLineTest, ARootRunLeavesOnlyTheUsersFilesInTheUsersPrefix) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: runs velmora as root on a user's prefix";
    constexpr uid_t kUser = 65534;  // nobody
    constexpr gid_t kGroup = 65534;
    const fs::path root = env.makeFolder("users-prefix");
    // The folder belongs to the user before velmora first runs, so root's run works on another
    // user's prefix.
    ASSERT_EQ(::chown(root.c_str(), kUser, kGroup), 0);
    // The user's prefix is made by root's first run, and a clean fills its Undo records.
    ProgramRun first = runProgram(
        "velmora", {"--prefix", root.string(), "-x", env.makeFolder("empty").string()}, kEnv, true);
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    EXPECT_THAT(first.errors, HasSubstr("velmora: running as root on the prefix of "));
    const fs::path downloads = root / "drive_c" / "Downloads";
    writeHostFile(downloads / "test.com", kTestFile);
    // The Downloads folder and its file are given to the user as well, as they would be in a
    // user's own prefix.
    for (const fs::path& p : {downloads, downloads / "test.com"})
        ASSERT_EQ(::chown(p.c_str(), kUser, kGroup), 0);
    const ProgramRun clean =
        runProgram("velmora", {"--prefix", root.string(), "-x", "-c", downloads.string()}, kEnv);
    ASSERT_EQ(clean.exitCode, 1) << clean.output;
    ASSERT_TRUE(fs::exists(root / "drive_c/Program Files/Velmora/Undo"));

    std::vector<std::string> roots;
    // lstat judges each symlink by its own owner, not its target's; any entry not owned by both
    // kUser and kGroup is listed, and the list must end empty.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        struct stat st {};
        ASSERT_EQ(::lstat(it->path().c_str(), &st), 0);
        if (st.st_uid != kUser || st.st_gid != kGroup) roots.push_back(it->path().string());
    }
    EXPECT_THAT(roots, ::testing::IsEmpty());
}

}  // namespace
}  // namespace velmora::test
