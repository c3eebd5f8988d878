// SPDX-License-Identifier: GPL-3.0-or-later
// A quiet scan (the scheduled one above all) that finds trojans tells the desktop, once; one
// that finds nothing stays silent.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/notificationlistener.h"
#include "support/runprogram.h"
#include "support/testdatabase.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

const std::string kEvil = "MZ quiet scan notification trojan 7c41";
constexpr const char* kDatabase = "C:\\Program Files\\Velmora\\velmora.vdb";

class QuietScanNotificationTest : public PrefixTest {
  protected:
    NotificationListener listener;

    void SetUp() override {
        if (!haveSessionBus()) GTEST_SKIP() << "no session bus: the program's own did not start";
        std::string error;
        ASSERT_TRUE(listener.start(error)) << error;
        writeTrojanDatabase(env.host(kDatabase), {{"Evil-Test", {fingerprintOf(kEvil)}}});
    }
    ProgramRun scan(const std::string& winPath) {
        return runProgram("velmora",
                          {"--prefix", env.root().string(), "-x", env.host(winPath).string()},
                          {"VELMORA_PREFIX=", "LC_ALL=C"});
    }
};

TEST_F(QuietScanNotificationTest, FindsAreToldOnceAndAClearScanSaysNothing) {
    env.writeFile("C:\\clear\\notes.txt", "nothing to see");
    const ProgramRun clear = scan("C:\\clear");
    EXPECT_EQ(clear.exitCode, 0) << clear.output;

    env.writeFile("C:\\found\\setup.exe", kEvil);
    env.writeFile("C:\\found\\again.exe", kEvil);
    const ProgramRun found = scan("C:\\found");
    EXPECT_EQ(found.exitCode, 1) << found.output;
    ASSERT_TRUE(listener.waitForBody("0 cleaned.", 10s)) << found.output;
    // The service is asked synchronously, so nothing more can arrive after the run.
    const auto received = listener.received();
    ASSERT_EQ(received.size(), 1u);
    // Counted as the summary line counts them: by trojan, not by file.
    EXPECT_EQ(received[0].summary, "Velmora found 1 trojan");
    EXPECT_NE(received[0].body.find("Open Velmora and scan to clean the rest."), std::string::npos)
        << received[0].body;
}

}  // namespace
}  // namespace velmora::test
