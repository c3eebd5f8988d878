#pragma once
// Version, names, clock and program start of the Windows environment.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/prefix.h"

namespace velmora::platform {

class Registry;

struct VersionInfo {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t platformId = 0;  // 1: Windows 95/98/ME, 2: NT family
    std::string csdVersion;
};

// GetVersionEx as the prefix's registry says: HKCU\Software\Wine "Version" win95, win98 or
// winme gives platform 1 with 4.0.950, 4.10.2222 or 4.90.3000; otherwise platform 2 with
// CurrentVersion, CurrentBuildNumber and CSDVersion of HKLM\Software\Microsoft\Windows
// NT\CurrentVersion (defaults 6.1, 7601, "Service Pack 1").
std::optional<VersionInfo> getVersion(Registry& registry);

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

// WinExec: "notepad FILE" opens the file with the desktop's viewer (xdg-open); a program in
// a Windows folder starts when a host executable of that name exists (a Windows .exe through
// wine when installed). Never through a shell. False when nothing could be started.
bool startProgram(const Prefix& prefix, std::string_view commandLine);

// Sleep for the given milliseconds (the program's fixed waits).
void sleepMs(unsigned ms);

}  // namespace velmora::platform
