// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Names, clock and processors of the host.

#include <cstdint>
#include <string>

namespace velmora::platform {

std::string computerName();  // the host name
std::string userName();      // the login name

// The one clock source for GetTickCount: milliseconds, settable by tests.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual uint32_t tickCount() = 0;
};
class SystemClock : public Clock {
  public:
    uint32_t tickCount() override;
};
class ManualClock : public Clock {
  public:
    uint32_t tickCount() override { return now_; }
    void set(uint32_t ms) { now_ = ms; }
    void advance(uint32_t ms) { now_ += ms; }

  private:
    uint32_t now_ = 0;
};

// Sleep for the given milliseconds (the program's fixed waits).
void sleepMs(unsigned ms);

// The processors this process may run on (its affinity mask, which a container or taskset
// narrows), at least one.
unsigned usableProcessors();

}  // namespace velmora::platform
