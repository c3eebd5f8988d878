// SPDX-License-Identifier: GPL-3.0-or-later
// A notification reaches the desktop's notification service on the session bus as sent, and
// a desktop without one gives a reason instead of a silent loss.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include "desktop/desktopnotification.h"
#include "support/notificationlistener.h"
#include "support/privatebus.h"
#include "support/tempfolder.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

class DesktopNotificationTest : public ::testing::Test {
  protected:
    PrivateSessionBus bus;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(bus.start(error)) << error;
    }
};

TEST_F(DesktopNotificationTest, ReachesTheServiceWithItsSummaryAndBody) {
    NotificationListener listener;
    std::string error;
    ASSERT_TRUE(listener.start(error)) << error;
    ASSERT_TRUE(desktop::sendDesktopNotification("Velmora: trojan found",
                                                 "Demo found in C:\\a.exe.", &error))
        << error;
    ASSERT_TRUE(listener.waitForBody("Demo found in C:\\a.exe.", 5s));
    const auto received = listener.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].appName, "Velmora");
    EXPECT_EQ(received[0].summary, "Velmora: trojan found");
}

TEST_F(DesktopNotificationTest, SaysWhyWhenNothingCanShowIt) {
    std::string error;
    // A bus without a notification service, then no bus at all.
    EXPECT_FALSE(desktop::sendDesktopNotification("s", "b", &error));
    EXPECT_EQ(error, "no notification service on the session bus");

    TempFolder nowhere;
    const std::string address = "unix:path=" + nowhere.file("no-bus");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    error.clear();
    EXPECT_FALSE(desktop::sendDesktopNotification("s", "b", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(desktop::sendDesktopNotification("s", "b"));  // no reason asked for
}

}  // namespace
}  // namespace velmora::test
