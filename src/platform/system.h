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
// winme (any case) gives platform 1 with 4.0.950, 4.10.2222 or 4.90.3000; otherwise platform
// 2 with CurrentVersion, CurrentBuildNumber and CSDVersion of HKLM\Software\Microsoft\Windows
// NT\CurrentVersion. Without a readable "major.minor" CurrentVersion all three are Wine's
// defaults (6.1, 7601, "Service Pack 1"); with one, a missing build reads 0 and a missing
// CSDVersion empty. Always a value today: nullopt stays for a version that cannot be told.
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

// WinExec: "notepad FILE" (any case, .exe or not, any folder; the whole rest of the line is
// the file, blanks included) opens the file's host path with the desktop's viewer
// (xdg-open). Otherwise the program is a Windows path, quoted or not (unquoted, each blank
// is tried in turn as the end of its name; ".exe" is tried for a name without extension):
// a host ELF or script with the x bit is run, a Windows program ("MZ") runs through `wine`
// from PATH with WINEPREFIX set to the prefix. Arguments split at blanks, double quotes
// group. Started detached (no zombie is left), never through a shell, never waited for.
// False when nothing could be started, including a bare name other than notepad.
bool startProgram(const Prefix& prefix, std::string_view commandLine);

// Sleep for the given milliseconds (the program's fixed waits).
void sleepMs(unsigned ms);

// The processors this process may run on (its affinity mask, which a container or taskset
// narrows), at least one.
unsigned usableProcessors();

}  // namespace velmora::platform
