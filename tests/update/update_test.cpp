// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-update against real mirrors: a web server of the test's own that honours ranges
// (mirror_server.py), over HTTP and HTTPS with a test authority, through tinyproxy, with
// databases signed by the minisign program.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomicfile.h"
#include "platform/installation.h"
#include "settings/options.h"
#include "support/otheruser.h"
#include "support/programfixture.h"
#include "support/runprogram.h"
#include "support/testdatabase.h"
#include "support/testprefix.h"
#include "update/databasestamp.h"
#include "update/minisign.h"
#include "update/updater.h"

// The test process's own environment, which Background hands on to the servers and proxy it
// spawns.
extern char** environ;

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A file only the published database knows.
const std::string kNewTrojanFile =
    "This file stands for a trojan that only the newer database lists.";

// Returns the first executable found in the four system folders, in the order given. It returns an
// empty string when none is found, and callers turn that into a failed assertion.
std::string toolPath(const std::string& name) {
    for (const char* folder : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/"}) {
        if (::access((folder + name).c_str(), X_OK) == 0) return folder + name;
    }
    return {};
}

// A process of the test's own (a server, the proxy), killed when the object goes.
class Background {
  public:
    // A default-constructed Background holds no process until start is called. pid_ stays 0, so
    // stop does nothing on it.
    Background() = default;
    Background(const std::vector<std::string>& args, const fs::path& output) {
        start(args, output);
    }
    ~Background() { stop(); }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // The arguments are copied because posix_spawn takes non-const char pointers. argv[0] is run
    // by its path, not searched on PATH. Standard input comes from /dev/null.
    void start(const std::vector<std::string>& args, const fs::path& output) {
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        // The pointers point into copy, which lives until the spawn call has returned.
        for (std::string& arg : copy) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        // Standard error joins standard output, so everything the process writes lands in the one
        // output file. Callers print that file when a wait fails.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // On failure the assertion names the program that could not be started.
        ASSERT_EQ(::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0)
            << args[0];
        posix_spawn_file_actions_destroy(&actions);
    }
    // SIGKILL ends the process at once, and waitpid reaps it. Resetting pid_ to 0 makes a later
    // call, such as the destructor's, do nothing.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

  private:
    pid_t pid_ = 0;
};

// Binds a loopback socket to port 0 so the kernel picks a free port, then reads back which one it
// was. The socket is closed before returning, so nothing listens there. The dead mirror and the
// proxy's port both come from here.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Returns true once something accepts connections on the loopback port. It is used to wait until
// tinyproxy is ready.
bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Checks the condition every 50 ms, at most 200 times, so about ten seconds in all. Returning
// false lets the caller's assertion fail and show the process's output.
template <typename Condition>
bool waitFor(Condition condition) {
    for (int i = 0; i < 200; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Gives an empty string for a file that cannot be read, such as a log the server has not written
// yet.
std::string readOr(const fs::path& file) {
    return platform::readWholeFile(file).value_or("");
}

// Each test gets a fresh prefix and an empty mirror folder. The build's database is installed in
// the prefix's program folder, and one key pair's public half is the only trusted key. Tests then
// publish to the mirror, start a server if they need one, and point the updatemirrors option at
// it.
class UpdateTest : public PrefixTest {
  protected:
    void SetUp() override {
        // minisign makes the keys and signs every published database, so no test here can run
        // without it.
        ASSERT_FALSE(toolPath("minisign").empty())
            << "minisign is missing (scripts/install-deps.sh)";
        work = env.makeFolder("update");
        mirror = work / "mirror";
        fs::create_directories(mirror);
        trusted = work / "trusted";
        fs::create_directories(trusted);
        // Mode 0755 lets only the owner write to the trusted-key folder.
        fs::permissions(trusted, fs::perms(0755));
        makeKey("key");
        // Only the public half of "key" is trusted. A pair made later, such as "stranger", can
        // sign but is not trusted.
        fs::copy_file(work / "key.pub", trusted / "mirror.pub");
        programFolder = env.host(platform::kProgramDirectory);
        fs::create_directories(programFolder);
        // shipped keeps the installed bytes, so tests can check that a refused or failed run left
        // them unchanged.
        fs::copy_file(fs::path(VELMORA_BINARY_DIR) / "data/velmora.vdb",
                      programFolder / "velmora.vdb");
        shipped = readHostFile(programFolder / "velmora.vdb");
    }

    void makeKey(const std::string& name) {
        // -G makes a key pair, -W makes it without a password, -f overwrites an earlier pair, and
        // -p and -s name the public and secret key files.
        const ProgramRun run = runHostProgram(
            toolPath("minisign"), {"-G", "-W", "-f", "-p", (work / (name + ".pub")).string(), "-s",
                                   (work / (name + ".sec")).string()});
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }

    // A database one trojan richer than the shipped one, large enough to be cut half-way.
    std::string newerDatabase(const std::string& version = "3.2.0") {
        // The default version 3.2.0 is newer than the installed 3.1.0 that the log lines of the
        // first test name.
        TestTrojan known("Anti-Virus-Test-File", {fingerprintOf("unused")});
        TestTrojan added("Test-Only-Trojan", {fingerprintOf(kNewTrojanFile)});
        // The 60000-character description makes the file tens of kilobytes long. That is large
        // enough for a stop at half its size to leave a real partial download, and too large for
        // the 24 KiB left on the full disk.
        added.description = std::string(60000, 'd');
        return trojanDatabase({known, added}, version, "morvatesk", false);
    }

    // Puts `bytes` on the mirror and signs them with minisign, the trusted comment saying
    // what `announced` (the bytes themselves when empty) are.
    void publish(const std::string& bytes, const std::string& key = "key",
                 const std::string& announced = {}) {
        // The facts in the trusted comment come from `announced` when it is given. This lets a
        // signature vouch for a database other than the bytes on the mirror. When the facts do not
        // inspect as a database, the stamp 9.9 is used instead.
        const fs::path facts = work / "announced.vdb";
        writeHostFile(facts, announced.empty() ? bytes : announced);
        std::string error;
        const auto stamp = inspectDatabase(facts, error);
        PackageFacts package{stamp.value_or(DatabaseStamp{"9.9", "2030-01-01", 1}), bytes.size(),
                             ""};
        writeHostFile(mirror / "velmora.vdb", bytes);
        package.sha256 = *fileSha256(mirror / "velmora.vdb");
        // -S signs the mirror file with the named secret key, and -t puts the package facts into
        // the trusted comment that the signature covers.
        const ProgramRun run =
            runHostProgram(toolPath("minisign"),
                           {"-S", "-s", (work / (key + ".sec")).string(), "-m",
                            (mirror / "velmora.vdb").string(), "-t", trustedCommentFor(package)});
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }

    // The mirror server; `extra` adds its options (--stall-after N, --cert, --key, --port).
    void startServer(std::vector<std::string> extra = {}) {
        // The server writes the port it listens on to this file. Removing an old file first keeps
        // a restart from reading the earlier server's port.
        const fs::path portFile = work / "port";
        fs::remove(portFile);
        std::vector<std::string> args = {
            "/usr/bin/python3",
            std::string(VELMORA_SOURCE_DIR) + "/tests/update/mirror_server.py",
            "--root",
            mirror.string(),
            "--log",
            serverLog().string(),
            "--port-file",
            portFile.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        // The server's output goes to server.out, which is shown if no port file ever appears.
        server.start(args, work / "server.out");
        ASSERT_TRUE(waitFor([&] { return fs::exists(portFile); })) << readOr(work / "server.out");
        // port is kept, so url() and a restart with --port reach the same address again.
        port = std::stoi(readHostFile(portFile));
    }
    fs::path serverLog() const { return work / "server.log"; }
    std::string url(const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(port) + "/";
    }
    void setOption(const std::string& name, const std::string& value) {
        env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, name, value);
    }

    // LC_ALL=C keeps the program's messages in the English the tests match. The proxy variables
    // and VELMORA_PREFIX are listed with no value. CURL_CA_BUNDLE carries whatever caBundle holds
    // when the run starts.
    std::vector<std::string> environment() const {
        return {"VELMORA_PREFIX=",
                "VELMORA_TRUSTED_KEYS=" + trusted.string(),
                "LC_ALL=C",
                "http_proxy=",
                "https_proxy=",
                "HTTPS_PROXY=",
                "ALL_PROXY=",
                "all_proxy=",
                "no_proxy=",
                "NO_PROXY=",
                "CURL_CA_BUNDLE=" + caBundle};
    }
    // Every run targets this test's prefix. When a test passes its own args, they replace the
    // default --silent.
    ProgramRun update(std::vector<std::string> args = {"--silent"}) {
        args.insert(args.begin(), {"--prefix", env.root().string()});
        return runProgram("velmora-update", args, environment(), true);
    }
    std::string installed() const { return readHostFile(programFolder / "velmora.vdb"); }
    // The name a download of the published database goes to, beside the installed one.
    std::string partName() const {
        // The part's name holds the first 16 hex digits of the published file's SHA-256, so it
        // changes whenever the mirror file's contents change.
        return "velmora-update-" + fileSha256(mirror / "velmora.vdb")->substr(0, 16) + ".part";
    }
    // The names in the program folder that no finished run leaves: temporary files and
    // copies under way.
    std::vector<std::string> leftovers() const {
        // Only names ending in .tmp or .new are collected, which covers the updater's temporary
        // files and the .new copy of the previous database.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(programFolder)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".tmp") || name.ends_with(".new")) names.push_back(name);
        }
        return names;
    }

    // work is the test's own folder, mirror holds the files served, trusted holds the trusted
    // public keys, and programFolder is the host folder of the prefix's program directory.
    fs::path work, mirror, trusted, programFolder;
    std::string shipped;
    // The HTTPS test sets this before its runs, and the updater gets it as CURL_CA_BUNDLE.
    std::string caBundle;
    // The server is killed when the fixture goes, so no test leaves a mirror running after it.
    Background server;
    int port = 0;
};

// One full cycle. The update installs 3.2.0 and keeps 3.1.0 as velmora.vdb.previous. The scanner
// then finds the trojan that only 3.2.0 lists. A second run sends one request for the signature
// and gets 304. --rollback then swaps the installed and previous databases.
TEST_F(UpdateTest, AppliesANewerDatabaseThatVelmoraThenUses) {
    publish(newerDatabase());
    startServer();
    setOption("updatemirrors", url());
    const ProgramRun run = update();
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_THAT(run.output, HasSubstr("The database was updated to v3.2.0"));
    EXPECT_EQ(installed(), newerDatabase());
    EXPECT_EQ(readHostFile(programFolder / "velmora.vdb.previous"), shipped);
    EXPECT_THAT(sessionLogLines(env),
                testing::Contains(
                    "Database updated from v3.1.0 (1 trojan) to v3.2.0 (2 trojans) from " + url()));
    // No download is left behind.
    for (const auto& entry : fs::directory_iterator(programFolder)) {
        EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".part")));
    }

    const fs::path suspect = env.makeFolder("downloads") / "suspect.exe";
    writeHostFile(suspect, kNewTrojanFile);
    const ProgramRun scan = runProgram(
        "velmora", {"--prefix", env.root().string(), "-x", suspect.string()}, environment());
    // Here exit status 1 comes with the named find in the output.
    EXPECT_EQ(scan.exitCode, 1) << scan.output;
    EXPECT_THAT(scan.output, HasSubstr("Test-Only-Trojan"));

    // Up to date: the second run asks only for the signature, and the server says it has not
    // changed.
    fs::remove(serverLog());
    const ProgramRun again = update();
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_THAT(again.output, HasSubstr("The database is up to date (v3.2.0"));
    // The server logs one line per request, with the path, the Range header ("-" when there is
    // none) and the status.
    EXPECT_EQ(readHostFile(serverLog()), "GET /velmora.vdb.minisig range=- status=304\n");

    // --rollback brings the shipped one back, and the one it replaced becomes the previous.
    const ProgramRun back = update({"--rollback"});
    EXPECT_EQ(back.exitCode, 0) << back.errors;
    EXPECT_EQ(installed(), shipped);
    EXPECT_EQ(readHostFile(programFolder / "velmora.vdb.previous"), newerDatabase());
}

// --check records its result where readLastCheck finds it and leaves the installed database alone.
// The trailing space in the pattern keeps the signature's request from matching a request for the
// database.
TEST_F(UpdateTest, CheckOnlySaysSoAndDownloadsNothing) {
    publish(newerDatabase());
    startServer();
    setOption("updatemirrors", url());
    const ProgramRun run = update({"--check"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_THAT(run.output, HasSubstr("A newer database is available: v3.2.0"));
    EXPECT_EQ(installed(), shipped);
    EXPECT_THAT(readHostFile(serverLog()), Not(HasSubstr("GET /velmora.vdb ")));
    EXPECT_THAT(readLastCheck(programFolder).result, HasSubstr("A newer database is available"));
}

// The server stops sending after half the file. Once its log says so, it is killed, the updater
// ends with status 1, and the shipped database stays. A new server on the same port then gets a
// Range request from that half onward and answers 206, and the session log says the download was
// resumed.
TEST_F(UpdateTest, ACutDownloadIsFinishedWithARangeRequest) {
    const std::string database = newerDatabase();
    publish(database);
    const size_t half = database.size() / 2;
    startServer({"--stall-after", std::to_string(half)});
    setOption("updatemirrors", url());

    const pid_t updater = startProgram(
        "velmora-update", {"--prefix", env.root().string(), "--silent"}, environment());
    ASSERT_GT(updater, 0);
    ASSERT_TRUE(
        waitFor([&] { return readOr(serverLog()).find("stalled after") != std::string::npos; }));
    // Killing the server ends the stalled connection, so the updater stops waiting and exits.
    server.stop();
    int status = 0;
    ASSERT_EQ(::waitpid(updater, &status, 0), updater);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(installed(), shipped);

    // --port reuses the old port, so the address in the updatemirrors option still reaches the
    // mirror.
    startServer({"--port", std::to_string(port)});
    const ProgramRun run = update();
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(installed(), database);
    EXPECT_THAT(readHostFile(serverLog()),
                HasSubstr("GET /velmora.vdb range=bytes=" + std::to_string(half) + "- status=206"));
    EXPECT_THAT(sessionLogLines(env),
                testing::Contains(HasSubstr("was resumed where it had stopped")));
}

// Each case republishes on the same running server. Every case must end with status 2, name its
// reason, and leave the installed database unchanged with no velmora.vdb.previous made.
TEST_F(UpdateTest, EveryRefusalLeavesTheInstalledDatabaseAsItWas) {
    makeKey("stranger");
    const std::string good = newerDatabase();
    std::string flipped = good;
    // XOR with 0x20 changes one byte a third of the way in, so the bytes no longer match the
    // SHA-256 in the trusted comment. The expected reason is the SHA-256.
    flipped[flipped.size() / 3] ^= 0x20;
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a flipped byte",
         [&] {
             publish(good);
             writeHostFile(mirror / "velmora.vdb", flipped);
         },
         "SHA-256"},
        {"a truncated file",
         [&] {
             publish(good);
             // Half the file no longer matches the size in the trusted comment.
             writeHostFile(mirror / "velmora.vdb", good.substr(0, good.size() / 2));
         },
         "size"},
        {"a key that is not trusted", [&] { publish(good, "stranger"); }, "not a trusted key"},
        {"an older version", [&] { publish(newerDatabase("3.0.9")); }, "older than the installed"},
        {"a database that does not load",
         [&] { publish("QDB\0 this is no database at all", "key", good); }, "does not load"},
        {"a damaged signature file",
         [&] {
             publish(good);
             // A signature file whose body is no usable signature.
             writeHostFile(mirror / "velmora.vdb.minisig", "untrusted comment: x\nAAAA\n");
         },
         "damaged"},
    };
    // A single server serves all the cases, because publish only rewrites the files it serves.
    startServer();
    setOption("updatemirrors", url());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        const ProgramRun run = update();
        EXPECT_EQ(run.exitCode, 2) << run.output << run.errors;
        EXPECT_THAT(run.errors, HasSubstr(c.reason));
        EXPECT_EQ(installed(), shipped);
        EXPECT_FALSE(fs::exists(programFolder / "velmora.vdb.previous"));
    }
}

// A mirror that answers, but with nothing usable, ends the run with the reason and never
// holds it: an unasked "not modified", a FIFO in a mirror folder where a file belongs.
TEST_F(UpdateTest, AnUnusableAnswerEndsTheRunWithItsReason) {
    struct Case {
        const char* what;
        std::function<std::string()> prepare;  // the mirror's address
        const char* reason;
    };
    const auto fifo = [&](const char* name) {
        // Both mirror files are removed first, so publish writes fresh files rather than into a
        // FIFO that the previous case left.
        for (const char* file : {"velmora.vdb", "velmora.vdb.minisig"}) fs::remove(mirror / file);
        publish(newerDatabase());
        fs::remove(mirror / name);
        EXPECT_EQ(::mkfifo((mirror / name).c_str(), 0644), 0);
        return "file://" + mirror.string();
    };
    const std::vector<Case> cases = {
        {"304 to a request that asked nothing",
         [&] {
             publish(newerDatabase());
             // --not-modified makes the server answer 304 even though the request carried no
             // condition.
             startServer({"--not-modified"});
             return url();
         },
         "HTTP status 304"},
        {"a FIFO as the signature file", [&] { return fifo("velmora.vdb.minisig"); },
         "velmora.vdb.minisig is not a regular file"},
        {"a FIFO as the database", [&] { return fifo("velmora.vdb"); },
         "velmora.vdb is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setOption("updatemirrors", c.prepare());
        const ProgramRun run = update();
        EXPECT_EQ(run.exitCode, 2) << run.output << run.errors;
        EXPECT_THAT(run.errors, HasSubstr(c.reason));
        EXPECT_EQ(installed(), shipped);
    }
}

// A download that may not have reached the disk never replaces the database.
TEST_F(UpdateTest, ADatabaseThatCannotBeFlushedIsNotPutInPlace) {
    // runUpdate runs in this process, with a flush hook that reports EIO for every descriptor. The
    // download can then never be confirmed on disk. The refusal names the error, the part file is
    // removed too, and the installed database stays.
    publish(newerDatabase());
    UpdateSettings settings;
    settings.programFolder = programFolder;
    settings.mirrors = {"file://" + mirror.string() + "/"};
    settings.keyFolders = {{trusted, false}};
    settings.flush = [](int) {
        errno = EIO;
        return -1;
    };
    UpdateObserver quiet;
    const UpdateOutcome outcome = runUpdate(settings, UpdateMode::Update, quiet, {});
    EXPECT_EQ(outcome.status, kUpdateRefused);
    EXPECT_FALSE(outcome.changed);
    EXPECT_THAT(outcome.sentence, HasSubstr("Input/output error"));
    EXPECT_EQ(installed(), shipped);
    EXPECT_FALSE(fs::exists(programFolder / partName()));
}

// A full disk is named as the reason, and what could not be written is not left behind.
TEST_F(UpdateTest, AFullDiskIsNamedAndLeavesNothingBehind) {
    // Mounting a small tmpfs over the program folder needs root.
    if (!runningAsRoot()) GTEST_SKIP() << "needs root to mount a small file system";
    publish(newerDatabase());
    const std::string larger = newerDatabase("3.1.5");  // installed: a copy of it does not fit
    struct Case {
        const char* what;
        std::string installed;
        bool downloaded;  // a complete download waits from a run before
        const char* reason;
    };
    // In the first case nothing fits the download. In the second the download is already complete,
    // but keeping the larger installed 3.1.5 as the previous copy no longer fits.
    const Case cases[] = {
        {"the download", shipped, false, "No space left on device"},
        {"the copy of the previous database", larger, true,
         "the previous one could not be kept as velmora.vdb.previous"},
    };
    setOption("updatemirrors", "file://" + mirror.string());
    // The mount stays this test's own where it may have a mount table of its own.
    if (::unshare(CLONE_NEWNS) == 0) ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh 1 MB tmpfs, so one case's files never reach the next.
        if (::mount("velmora-test", programFolder.c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
        // Detaches the tmpfs when each iteration ends, even after a failed assertion. The folder's
        // own contents then show again.
        struct Unmount {
            const fs::path& at;
            ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
        } unmount{programFolder};
        writeHostFile(programFolder / "velmora.vdb", c.installed);
        if (c.downloaded) writeHostFile(programFolder / partName(), newerDatabase());
        // All but a little room, enough for the log and the updater's state.
        struct statvfs room {};
        ASSERT_EQ(::statvfs(programFolder.c_str(), &room), 0);
        // f_bavail blocks of f_bsize bytes are free. The filler takes all but 24 KiB.
        const uint64_t free = uint64_t(room.f_bavail) * room.f_bsize;
        writeHostFile(programFolder / "filler", std::string(free - 24 * 1024, '\0'));

        const ProgramRun run = update();

        EXPECT_EQ(run.exitCode, 2) << run.errors;
        EXPECT_THAT(run.errors, HasSubstr(c.reason));
        EXPECT_EQ(installed(), c.installed);
        EXPECT_THAT(leftovers(), testing::IsEmpty());
    }
}

// Temporary files of runs killed in the middle are cleared by the next run.
TEST_F(UpdateTest, ARunClearsWhatKilledRunsLeft) {
    // Hidden .tmp names with a 12-character tag, plus the .new copy of the previous database. They
    // are written with the text "cut short", the way a killed run might leave them.
    const std::vector<std::string> left = {
        ".velmora-update.state.0123456789ab.tmp", ".velmora-update.minisig.0123456789ab.tmp",
        ".velmora.vdb.previous.0123456789ab.tmp", "velmora.vdb.previous.new"};
    for (const std::string& name : left) writeHostFile(programFolder / name, "cut short");
    // Not the updater's: another program's file of the same form stays.
    writeHostFile(programFolder / ".velmora.vdb.0123456789ab.tmp", "not the updater's");
    publish(newerDatabase());
    setOption("updatemirrors", "file://" + mirror.string());
    // A --check run is enough to clear them.
    EXPECT_EQ(update({"--check"}).exitCode, 0);
    EXPECT_THAT(leftovers(), testing::ElementsAre(".velmora.vdb.0123456789ab.tmp"));
}

// A partial download the mirror cannot resume from (longer than its file) is fetched whole
// in the same run, without blaming the mirror.
TEST_F(UpdateTest, APartTheMirrorCannotResumeIsFetchedWholeAtOnce) {
    // The part is longer than the published file. The server answers its range request with 416,
    // and the same run asks again with no range and gets the whole file with 200.
    publish(newerDatabase());
    startServer();
    setOption("updatemirrors", url());
    writeHostFile(programFolder / partName(), newerDatabase() + "and more");
    const ProgramRun run = update();
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(installed(), newerDatabase());
    EXPECT_THAT(readHostFile(serverLog()),
                HasSubstr("status=416\nGET /velmora.vdb range=- status=200"));
}

// With no trusted key, the run stops before any request, so the server log never comes into being.
// The error names the trusted-key folder where a key belongs.
TEST_F(UpdateTest, WithoutATrustedKeyNothingIsAcceptedAndItSaysHowToAddOne) {
    fs::remove(trusted / "mirror.pub");
    publish(newerDatabase());
    startServer();
    setOption("updatemirrors", url());
    const ProgramRun run = update();
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.errors, HasSubstr("No trusted key is installed"));
    EXPECT_THAT(run.errors, HasSubstr(trusted.string()));
    EXPECT_FALSE(fs::exists(serverLog()));

    // A key others may write is passed over, with a log line.
    fs::copy_file(work / "key.pub", trusted / "mirror.pub");
    // A key that others may write to (mode 0666) is skipped and logged. That leaves the run with
    // no key again, so it ends with status 2.
    fs::permissions(trusted / "mirror.pub", fs::perms(0666));
    EXPECT_EQ(update().exitCode, 2);
    EXPECT_THAT(sessionLogLines(env), testing::Contains(HasSubstr("others may write it")));
    EXPECT_EQ(installed(), shipped);
}

TEST_F(UpdateTest, TheSecondMirrorServesWhenTheFirstIsDead) {
    publish(newerDatabase());
    startServer();
    // Nothing listens on the freshly picked port, so the first mirror fails to connect. The
    // updater then moves to the next entry after the ';'.
    const std::string dead = "http://127.0.0.1:" + std::to_string(freePort()) + "/";
    setOption("updatemirrors", dead + " ; " + url());
    const ProgramRun run = update();
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(installed(), newerDatabase());
    EXPECT_THAT(sessionLogLines(env),
                testing::Contains(HasSubstr("The mirror " + dead + " could not be used")));

    // Every mirror dead: status 1, and a quiet velmora -u says so instead of ending with 0.
    setOption("updatemirrors", dead);
    const ProgramRun none = update();
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_THAT(none.errors, HasSubstr("The mirror could not be reached: "));
    // velmora -u passes the updater's status 1 on and repeats the reason in its own output.
    const ProgramRun quiet =
        runProgram("velmora", {"--prefix", env.root().string(), "-u"}, environment());
    EXPECT_EQ(quiet.exitCode, 1) << quiet.output;
    EXPECT_THAT(quiet.output, HasSubstr("could not be reached"));
}

// velmora -u runs velmora-update, shows its result, and logs the updater's exit status.
TEST_F(UpdateTest, QuietVelmoraUpdatesThroughTheUpdater) {
    publish(newerDatabase());
    startServer();
    setOption("updatemirrors", url());
    const ProgramRun run =
        runProgram("velmora", {"--prefix", env.root().string(), "-u"}, environment());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("The database was updated to v3.2.0"));
    EXPECT_EQ(installed(), newerDatabase());
    EXPECT_THAT(sessionLogLines(env), testing::Contains("The updater ended with status 0."));
}

// A two-day test authority signs a server certificate for 127.0.0.1. The subjectAltName extension
// names the IP address, which is where certificate checks look for it.
TEST_F(UpdateTest, OverHttpsWithTheMirrorsAuthorityOnly) {
    const ProgramRun ca = runHostProgram(
        "/usr/bin/openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                             "/CN=Velmora Test CA", "-keyout", (work / "ca.key").string(), "-out",
                             (work / "ca.pem").string()});
    ASSERT_EQ(ca.exitCode, 0) << ca.output;
    const ProgramRun request =
        runHostProgram("/usr/bin/openssl",
                       {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                        (work / "server.key").string(), "-out", (work / "server.csr").string()});
    ASSERT_EQ(request.exitCode, 0) << request.output;
    writeHostFile(work / "san.ext", "subjectAltName=IP:127.0.0.1\n");
    const ProgramRun sign = runHostProgram(
        "/usr/bin/openssl",
        {"x509", "-req", "-in", (work / "server.csr").string(), "-CA", (work / "ca.pem").string(),
         "-CAkey", (work / "ca.key").string(), "-CAcreateserial", "-days", "2", "-extfile",
         (work / "san.ext").string(), "-out", (work / "server.pem").string()});
    ASSERT_EQ(sign.exitCode, 0) << sign.output;
    publish(newerDatabase());
    startServer(
        {"--cert", (work / "server.pem").string(), "--key", (work / "server.key").string()});
    setOption("updatemirrors", url("https"));

    // A mirror whose certificate no known authority signed is not used.
    caBundle = "/nonexistent-bundle.pem";
    // With the bundle pointing at no file, the server's certificate cannot be verified, and the
    // run ends with status 1.
    EXPECT_EQ(update().exitCode, 1);
    EXPECT_EQ(installed(), shipped);

    // With the test authority as the bundle, the same server is accepted.
    caBundle = (work / "ca.pem").string();
    const ProgramRun run = update();
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(installed(), newerDatabase());
}

// tinyproxy runs in the foreground (-d) on a free port and accepts only loopback clients. The
// proxy options in the registry send both the signature request and the database request through
// it, as its log shows. Once the proxy is killed, the run ends with status 1 and names the proxy's
// address in both its errors and the session log.
TEST_F(UpdateTest, UsesTheProxyOfTheOptionsAndSaysWhenItIsDown) {
    const std::string tinyproxy = toolPath("tinyproxy");
    ASSERT_FALSE(tinyproxy.empty()) << "tinyproxy is missing (scripts/install-deps.sh)";
    publish(newerDatabase());
    startServer();
    setOption("updatemirrors", url());
    const int proxyPort = freePort();
    const fs::path proxyLog = work / "tinyproxy.log";
    writeHostFile(work / "tinyproxy.conf",
                  "Port " + std::to_string(proxyPort) + "\nListen 127.0.0.1\nTimeout 30\n" +
                      "LogFile \"" + proxyLog.string() + "\"\nLogLevel Info\nMaxClients 5\n" +
                      "Allow 127.0.0.1\n");
    // The proxy lives only for this test, and its destructor kills it if stop was never reached.
    Background proxy({tinyproxy, "-d", "-c", (work / "tinyproxy.conf").string()},
                     work / "tinyproxy.out");
    ASSERT_TRUE(waitFor([&] { return accepts(proxyPort); })) << readOr(work / "tinyproxy.out");
    setOption("proxyaddress", "127.0.0.1");
    setOption("proxyport", std::to_string(proxyPort));

    const ProgramRun run = update();
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(installed(), newerDatabase());
    EXPECT_THAT(readOr(proxyLog), HasSubstr(url() + "velmora.vdb.minisig"));
    EXPECT_THAT(readOr(proxyLog), HasSubstr(url() + "velmora.vdb "));

    proxy.stop();
    const ProgramRun down = update();
    EXPECT_EQ(down.exitCode, 1);
    EXPECT_THAT(down.errors, HasSubstr("the proxy 127.0.0.1:" + std::to_string(proxyPort) +
                                       " could not be reached"));
    EXPECT_THAT(sessionLogLines(env),
                testing::Contains(HasSubstr("the proxy 127.0.0.1:" + std::to_string(proxyPort) +
                                            " could not be reached")));
}

TEST_F(UpdateTest, OneUpdaterPerPrefix) {
    const fs::path lockFile = programFolder / "velmora-update.lock";
    // The test takes the exclusive lock first, without blocking. The updater it then runs finds
    // the lock held and refuses with status 2.
    platform::UniqueFd lock(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
    const ProgramRun run = update();
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.errors, HasSubstr("another velmora-update is working on the prefix"));
}

TEST_F(UpdateTest, AFolderServesAsAMirror) {
    publish(newerDatabase());
    setOption("updatemirrors", "file://" + mirror.string());
    const ProgramRun run = update();
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(installed(), newerDatabase());
}

// Without --key, velmora-db publish writes the mirror file and prints the minisign command that
// would sign it, with the trusted comment filled in. With --key it signs the file itself, minisign
// -V accepts the result, and the updater installs it.
TEST_F(UpdateTest, PublishSignsSoThatMinisignAccepts) {
    const fs::path source = work / "newer.vdb";
    writeHostFile(source, newerDatabase());
    const fs::path folder = work / "published";

    // Without a key: the mirror file and the exact command that signs it.
    const ProgramRun unsigned_ =
        runProgram("velmora-db", {"publish", source.string(), folder.string()});
    EXPECT_EQ(unsigned_.exitCode, 0) << unsigned_.output;
    EXPECT_THAT(unsigned_.output,
                HasSubstr("minisign -S -s SECRETKEY -m '" + (folder / "velmora.vdb").string() +
                          "' -t 'velmora-db version=3.2.0 "));
    EXPECT_FALSE(fs::exists(folder / "velmora.vdb.minisig"));

    const ProgramRun signed_ = runProgram(
        "velmora-db",
        {"publish", source.string(), folder.string(), "--key", (work / "key.sec").string()});
    ASSERT_EQ(signed_.exitCode, 0) << signed_.output;
    const ProgramRun verify = runHostProgram(
        toolPath("minisign"),
        {"-V", "-p", (work / "key.pub").string(), "-m", (folder / "velmora.vdb").string()});
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    EXPECT_THAT(verify.output, HasSubstr("Trusted comment: velmora-db version=3.2.0"));

    // And the updater takes it.
    setOption("updatemirrors", "file://" + folder.string());
    EXPECT_EQ(update().exitCode, 0);
    EXPECT_EQ(installed(), newerDatabase());

    // A password-protected key is refused with what to do instead.
    writeHostFile(work / "locked.sec", "untrusted comment: x\n" + std::string("RWRTY0Iy") +
                                           std::string(216, 'A') + "\n");
    const ProgramRun locked = runProgram("velmora-db", {"publish", source.string(), folder.string(),
                                                        "--key", (work / "locked.sec").string()});
    EXPECT_EQ(locked.exitCode, 1);
}

// Root updating a prefix that an ordinary user owns, where that user placed links to root's
// files and folders: nothing of root's is read, written or given away, and nothing in the
// prefix becomes root's.
class UpdateAsRootTest : public UpdateTest {
  protected:
    // Skipped unless running as root. The base folder is opened to 0755, so the other user can
    // reach the prefix and the trusted keys.
    void SetUp() override {
        if (!runningAsRoot()) GTEST_SKIP() << "only root updates another user's prefix";
        UpdateTest::SetUp();
        // The user reaches the prefix and the trusted keys, as in a home folder.
        ::chmod(env.base().c_str(), 0755);
        // The planted links point into these two folders, which hold root's files.
        rootFolder = env.makeFolder("root");
        rootOnly = env.makeFolder("rootonly");
    }
    // Root's files, as they were before any run.
    void makeRootFiles() {
        for (const fs::path& folder : {rootFolder, rootOnly}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        ::chmod(rootOnly.c_str(), 0700);
        writeHostFile(rootOnly / "secret", "root's secret\n");
        ::chmod((rootOnly / "secret").c_str(), 0600);
        writeHostFile(rootFolder / "config", "root's config\n");
        ::chmod((rootFolder / "config").c_str(), 0600);
        // A copy of the signed database, for a download swapped for a link to it.
        writeHostFile(rootFolder / "velmora.vdb", newerDatabase());
        writeHostFile(rootFolder / "Program Files/Velmora/velmora.vdb", shipped);
    }

    // Everything of root's as it is: names, owners, modes and contents.
    std::map<fs::path, std::string> rootState() const {
        std::map<fs::path, std::string> state;
        for (const fs::path& top : {rootFolder, rootOnly}) {
            auto describe = [&](const fs::path& path) {
                struct stat st {};
                ::lstat(path.c_str(), &st);
                std::string text = std::to_string(st.st_uid) + " " + std::to_string(st.st_mode);
                if (S_ISREG(st.st_mode))
                    text += " " + std::to_string(std::hash<std::string>()(readHostFile(path)));
                state[path] = text;
            };
            describe(top);
            for (const auto& entry : fs::recursive_directory_iterator(top)) describe(entry.path());
        }
        return state;
    }
    // The entries of the prefix that are not the user's, links not followed.
    std::vector<std::string> notTheUsers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(env.root())) {
            struct stat st {};
            if (::lstat(entry.path().c_str(), &st) == 0 && st.st_uid != kOtherUser)
                names.push_back(entry.path().string());
        }
        return names;
    }

    fs::path rootFolder, rootOnly;
};

// For each case the prefix and root's files are reset, a link is planted, the tree is given to the
// other user, and the update runs. Root's files must come out unchanged and nothing in the prefix
// may become root's. Where updated is true, velmora.vdb must also end as a regular file with the
// newer contents.
TEST_F(UpdateAsRootTest, LinksInTheUsersPrefixLeadRootNowhere) {
    publish(newerDatabase());
    startServer();
    setOption("updatemirrors", url());
    const fs::path driveC = env.root() / "dosdevices/c:";
    // The original target of drive C:. It is restored before each case, because one case replaces
    // that link.
    const fs::path driveCTarget = fs::read_symlink(driveC);
    struct Case {
        const char* what;
        std::function<void()> plant;
        bool updated;               // the user's database is brought up to date all the same
        std::string replaced = {};  // a name where a link to root's file (mode 0600) stood
    };
    const std::vector<Case> cases = {
        {"the previous database's temporary name",
         [&] {
             fs::create_symlink(rootFolder / "config", programFolder / "velmora.vdb.previous.new");
         },
         true},
        {"the database itself",
         [&] {
             fs::remove(programFolder / "velmora.vdb");
             fs::create_symlink(rootOnly / "secret", programFolder / "velmora.vdb");
         },
         false},
        {"the download",
         [&] { fs::create_symlink(rootFolder / "velmora.vdb", programFolder / partName()); }, true},
        {"the updater's state",
         [&] { fs::create_symlink(rootFolder / "config", programFolder / "velmora-update.state"); },
         true, "velmora-update.state"},
        {"the program folder",
         [&] {
             fs::remove_all(programFolder);
             fs::create_symlink(rootFolder / "Program Files/Velmora", programFolder);
         },
         false},
        {"drive C:",
         [&] {
             fs::remove(driveC);
             fs::create_symlink(rootFolder, driveC);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(driveC);
        fs::create_symlink(driveCTarget, driveC);
        fs::remove_all(programFolder);
        fs::create_directories(programFolder);
        writeHostFile(programFolder / "velmora.vdb", shipped);
        makeRootFiles();
        c.plant();
        // The tree changes owner only after the plant, so the links themselves belong to the user.
        giveTreeToOtherUser(env.root());
        const auto before = rootState();

        const ProgramRun run = update();

        EXPECT_EQ(rootState(), before) << run.errors;
        EXPECT_THAT(notTheUsers(), testing::IsEmpty());
        if (c.updated) {
            EXPECT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(programFolder / "velmora.vdb")));
            EXPECT_EQ(installed(), newerDatabase());
        }
        // Whatever else happened, velmora.vdb.previous never holds root's secret.
        EXPECT_THAT(readOr(programFolder / "velmora.vdb.previous"), Not(HasSubstr("secret")));
        if (!c.replaced.empty()) {
            // The file now there took nothing from what the link pointed to.
            struct stat st {};
            ASSERT_EQ(::lstat((programFolder / c.replaced).c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_NE(st.st_mode & 07777, 0600u);
        }
    }
}

// The package brings a newer database than the prefix holds: velmora takes it at start-up.
TEST_F(UpdateTest, VelmoraTakesUpANewerPackageDatabase) {
    // The prefix holds 3.0.0, older than the 3.1.0 that came with the build. A velmora scan of an
    // empty folder installs the build's database at start-up and ends with 0, as it finds nothing.
    writeHostFile(programFolder / "velmora.vdb", newerDatabase("3.0.0"));
    const ProgramRun run = runProgram(
        "velmora", {"--prefix", env.root().string(), "-x", env.makeFolder("empty").string()},
        environment());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(installed(), shipped);
    EXPECT_THAT(sessionLogLines(env),
                testing::Contains(HasSubstr("The database of the installed package (v3.1.0")));
}

TEST(UpdateRules, VersionsCompareNumberByNumber) {
    EXPECT_LT(compareVersions("3.1.0", "3.1.1"), 0);
    EXPECT_LT(compareVersions("3.1.1", "3.2"), 0);
    EXPECT_LT(compareVersions("3.9", "3.10"), 0);
    EXPECT_EQ(compareVersions("3.1", "3.1.0"), 0);
    EXPECT_GT(compareVersions("10.0", "9.99.99"), 0);
    EXPECT_TRUE(isNewer({"3.1.0", "2024-02-01T00:00:00", 1}, {"3.1.0", "2024-01-15T00:00:00", 1}));
    EXPECT_FALSE(isNewer({"3.1.0", "2024-01-15T00:00:00", 9}, {"3.1.0", "2024-01-15T00:00:00", 1}));
    EXPECT_FALSE(isNewer({"3.0.9", "2030-01-01T00:00:00", 1}, {"3.1.0", "2024-01-15T00:00:00", 1}));
}

// Entries are split on ';' and trimmed of blanks. Empty entries are dropped, and a '/' is added
// where an entry lacks one.
TEST(UpdateRules, MirrorList) {
    EXPECT_EQ(splitMirrors(" http://a/x ;; file:///m/ ;"),
              (std::vector<std::string>{"http://a/x/", "file:///m/"}));
    EXPECT_TRUE(splitMirrors(" ; ").empty());
}

class RunningVelmoraTest : public ProgramFixture {};

// A running Velmora takes a replaced database with its next command, not in the middle of one.
TEST_F(RunningVelmoraTest, ReloadsAChangedDatabaseBetweenCommands) {
    installDatabase({TestTrojan("First", {fingerprintOf("first")})});
    Program& p = start();
    const std::string before = p.databaseInfo();
    ASSERT_THAT(before, HasSubstr("Database v3.1.0"));
    writeHostFile(env.host(std::string(platform::kProgramDirectory) + "velmora.vdb"),
                  trojanDatabase({TestTrojan("First", {fingerprintOf("first")}),
                                  TestTrojan("Second", {fingerprintOf("second")})},
                                 "3.2.0"));
    p.mainCommands().commandrunning = true;
    p.mainCommands().Collectfiledata1Click();  // refused while a command runs: nothing reloads
    EXPECT_EQ(p.databaseInfo(), before);
    p.mainCommands().commandrunning = false;
    // A finished scan whose findings can still be cleaned holds the table as it is.
    p.scanCommands().newScanDialog(false);
    p.scanCommands().scandlg->cleanallbtnEnabled = true;
    p.mainCommands().refreshDatabase();
    EXPECT_EQ(p.databaseInfo(), before);
    // The next scan's dialog ends that offer.
    p.scanCommands().newScanDialog(false);
    p.mainCommands().refreshDatabase();
    EXPECT_THAT(p.databaseInfo(), HasSubstr("Database v3.2.0"));
    EXPECT_THAT(ui.databaseInfo, HasSubstr("Database v3.2.0"));
    EXPECT_EQ(p.trojans().trojan.size(), 2u);
    EXPECT_THAT(logText(), HasSubstr("The trojan database changed and was loaded again"));
}

}  // namespace
}  // namespace velmora::test
