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
    const platform::Status sent =
        desktop::sendDesktopNotification("Velmora: trojan found", "Demo found in C:\\a.exe.");
    ASSERT_TRUE(sent) << sent.error();
    ASSERT_TRUE(listener.waitForBody("Demo found in C:\\a.exe.", 5s));
    const auto received = listener.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].appName, "Velmora");
    EXPECT_EQ(received[0].summary, "Velmora: trojan found");
}

TEST_F(DesktopNotificationTest, SaysWhyWhenNothingCanShowIt) {
    // A bus without a notification service, then no bus at all.
    const platform::Status unserved = desktop::sendDesktopNotification("s", "b");
    EXPECT_FALSE(unserved);
    EXPECT_EQ(unserved.error(), "no notification service on the session bus");

    TempFolder nowhere;
    const std::string address = "unix:path=" + nowhere.file("no-bus");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    const platform::Status busless = desktop::sendDesktopNotification("s", "b");
    EXPECT_FALSE(busless);
    EXPECT_FALSE(busless.error().empty());
}

// File names go into notifications: what the service is sent, with or without markup, shows
// a name as it is written, whatever bytes it holds.
TEST_F(DesktopNotificationTest, NamesAreShownAsTheyAreWritten) {
    const struct {
        bool markup;
        std::string body;
        std::string shown;
    } cases[] = {
        {true, "Evil-Test found in D:\\<b>x</b> & y.exe.",
         "Evil-Test found in D:\\&lt;b&gt;x&lt;/b&gt; &amp; y.exe."},
        {false, "Evil-Test found in D:\\<b>x</b> & y.exe.",
         "Evil-Test found in D:\\<b>x</b> & y.exe."},
        {true, "D:\\a\n\nForged line\t\x1b[2J.exe", "D:\\a\\x0a\\x0aForged line\\x09\\x1b[2J.exe"},
        {false, "D:\\bad\xff\xfe name\xe4.exe", "D:\\bad\\xff\\xfe name\\xe4.exe"},
        {true,
         "D:\\c1\xc2\x9b"
         "2J.exe",
         "D:\\c1\\x9b2J.exe"},
        {true, "D:\\\xd0\x9f\xd1\x80\xd0\xb8 \xe4\xb8\xad \xf0\x9f\x98\x80.exe",
         "D:\\\xd0\x9f\xd1\x80\xd0\xb8 \xe4\xb8\xad \xf0\x9f\x98\x80.exe"},
        // A surrogate and an overlong form are no UTF-8 either.
        {false, "D:\\\xed\xa0\x80\xc0\xaf.exe", "D:\\\\xed\\xa0\\x80\\xc0\\xaf.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        NotificationListener listener;
        if (!c.markup) listener.capabilities = {"body"};
        std::string why;
        ASSERT_TRUE(listener.start(why)) << why;
        const platform::Status sent =
            desktop::sendDesktopNotification("Velmora: trojan\nfound", c.body);
        ASSERT_TRUE(sent) << sent.error();
        ASSERT_EQ(listener.received().size(), 1u);
        EXPECT_EQ(listener.received()[0].body, c.shown);
        EXPECT_EQ(listener.received()[0].summary, "Velmora: trojan\\x0afound");
    }
}

}  // namespace
}  // namespace velmora::test
