// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The velmora-guard program as the guard's tests run it: a prefix with a drive D: and a home
// of the test's own (its download folder set up), a database that knows one trojan, the
// guard started, watched through its session log, and stopped.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/notificationlistener.h"
#include "support/runprogram.h"
#include "support/tempfolder.h"
#include "support/testprefix.h"

namespace velmora::test {

inline const std::string kEvil = "MZ guard test trojan 5e31";
inline constexpr const char* kOptions = "Software\\Kestrova Development\\Velmora\\Options";
inline constexpr const char* kDatabase = "C:\\Program Files\\Velmora\\velmora.vdb";

// Waits for `done`, looking every 20 ms; the bound is only there so a fault ends the test.
template <typename Done>
bool waitUntil(Done done, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The prefix, drive and database of a guard, and the guard itself; no session bus needed.
class GuardFixture : public PrefixTest {
  protected:
    TempFolder home{"velmora-guard-home"};
    std::filesystem::path downloads;
    std::filesystem::path d;
    pid_t guard = 0;
    // Whether the programs talk to the session bus the test runs on; without, their
    // notifications go to a bus that is not there (nothing shows on a desktop the tests run
    // on).
    bool sessionBus = false;

    void SetUp() override;
    void TearDown() override;

    std::vector<std::string> programEnv() const;
    void setOption(const char* name, const char* value);
    bool logHas(const std::string& text) const;
    size_t logCount(const std::string& text) const;
    // Starts the guard on the prefix with `extra` environment entries, and waits for it to
    // say that it watches.
    void startGuard(const std::vector<std::string>& extra = {});
    // Ends the guard with `sig`; gives its exit status (-1: killed by the signal).
    int stopGuard(int sig = SIGTERM);
    ProgramRun guardStatus();
    // velmora with the arguments on the same prefix.
    ProgramRun velmora(std::vector<std::string> args);
};

// The same with a notification service listening on the session bus the test runs on.
class GuardTest : public GuardFixture {
  protected:
    NotificationListener listener;

    void SetUp() override;
};

}  // namespace velmora::test
