// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A session bus of the test's own: a dbus-daemon on a socket in a temporary folder, with no
// service activation (nothing on the machine is started for a name asked for), set as the
// process's session bus while it lives.

#include <sys/types.h>

#include <optional>
#include <string>

#include "support/tempfolder.h"

namespace velmora::test {

class PrivateSessionBus {
  public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // False, with the reason, when the daemon could not be started.
    bool start(std::string& error);
    const std::string& address() const { return address_; }

  private:
    TempFolder folder_{"velmora-bus"};
    pid_t pid_ = -1;
    std::string address_;
    std::optional<std::string> previous_;  // DBUS_SESSION_BUS_ADDRESS before the start
};

}  // namespace velmora::test
