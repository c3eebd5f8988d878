// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's notification service for tests: owns org.freedesktop.Notifications on the
// session bus (a private one, tests/support/privatebus.h) and keeps every notification sent.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {

struct ReceivedNotification {
    std::string appName;
    std::string summary;
    std::string body;
};

class NotificationListener {
  public:
    NotificationListener() = default;
    ~NotificationListener();
    // What the service says it can do (GetCapabilities), as a desktop's service says it;
    // changed before start().
    std::vector<std::string> capabilities = {"body", "body-markup"};
    // False, with the reason in `error`, when there is no session bus or the name is taken.
    bool start(std::string& error);
    std::vector<ReceivedNotification> received() const;
    // Waits until a notification's body holds `text`.
    bool waitForBody(const std::string& text, std::chrono::milliseconds timeout) const;

  private:
    mutable std::mutex mutex_;
    std::vector<ReceivedNotification> received_;
    std::thread thread_;
    int stopFd_ = -1;
    friend struct NotificationListenerAccess;
};

// True when the tests run on a session bus.
bool haveSessionBus();

}  // namespace velmora::test
