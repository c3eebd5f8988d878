// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/guardfixture.h"

#include <sys/wait.h>

#include <algorithm>

#include "registry/registry.h"
#include "support/testdatabase.h"

namespace velmora::test {

namespace fs = std::filesystem;

// Downloads is made under the test home and named in user-dirs.dirs. Drive d is mapped, and the
// database holds a single trojan whose fingerprint is that of kEvil.
void GuardFixture::SetUp() {
    downloads = home.path() / "Downloads";
    fs::create_directories(downloads);
    writeHostFile(home.path() / ".config" / "user-dirs.dirs",
                  "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    d = env.mapDrive('d');
    writeTrojanDatabase(env.host(kDatabase), {{"Evil-Test", {fingerprintOf(kEvil)}}});
}

// A guard still running is killed and reaped so no process outlives the test; guard 0 means none
// is running.
void GuardFixture::TearDown() {
    if (guard > 0) {
        ::kill(guard, SIGKILL);
        ::waitpid(guard, nullptr, 0);
    }
}

// LC_ALL=C fixes the locale. Without a session bus, the bus address points at a socket path under
// the test home that nothing here creates.
std::vector<std::string> GuardFixture::programEnv() const {
    std::vector<std::string> environment = {"VELMORA_PREFIX=", "HOME=" + home.path().string(),
                                            "XDG_CONFIG_HOME=" + (home.path() / ".config").string(),
                                            "LC_ALL=C"};
    if (!sessionBus)
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + home.path().string() +
                              "/no-bus");
    return environment;
}

void GuardFixture::setOption(const char* name, const char* value) {
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptions, name, value);
}

bool GuardFixture::logHas(const std::string& text) const {
    return logCount(text) > 0;
}

// Counts the session-log lines that contain text anywhere in them.
size_t GuardFixture::logCount(const std::string& text) const {
    const auto lines = sessionLogLines(env);
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
        return l.find(text) != std::string::npos;
    }));
}

// Start messages already in the log are counted first, so a line left by an earlier guard cannot
// end the wait.
void GuardFixture::startGuard(const std::vector<std::string>& extra) {
    std::vector<std::string> environment = programEnv();
    environment.insert(environment.end(), extra.begin(), extra.end());
    // A guard started before on the prefix has said it too.
    const size_t started = logCount("Guard: started in user mode");
    guard = startProgram("velmora-guard", {"--prefix", env.root().string()}, environment);
    ASSERT_GT(guard, 0);
    ASSERT_TRUE(waitUntil([&] { return logCount("Guard: started in user mode") > started; }))
        << "the guard did not start";
}

// Returns the exit code, or -1 when the guard ended by a signal. guard is reset to 0 so TearDown
// does not kill it again.
int GuardFixture::stopGuard(int sig) {
    ::kill(guard, sig);
    int status = 0;
    ::waitpid(guard, &status, 0);
    guard = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProgramRun GuardFixture::guardStatus() {
    return runProgram("velmora-guard", {"--prefix", env.root().string(), "--status"}, programEnv());
}

// The prefix arguments go in front of the caller's arguments.
ProgramRun GuardFixture::velmora(std::vector<std::string> args) {
    args.insert(args.begin(), {"--prefix", env.root().string()});
    return runProgram("velmora", args, programEnv());
}

// The test is skipped without a session bus. The listener is started before the base SetUp runs.
void GuardTest::SetUp() {
    if (!haveSessionBus()) GTEST_SKIP() << "no session bus: the program's own did not start";
    sessionBus = true;
    std::string error;
    ASSERT_TRUE(listener.start(error)) << error;
    GuardFixture::SetUp();
}

}  // namespace velmora::test
