// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Facts about the machine and the Windows environment, gathered once when created.

#include <cstdint>
#include <string>

#include "registry/registry.h"

namespace velmora {

class TSystemInfo {
  public:
    // Gathers from the host (computer and user name) and the prefix's registry.
    explicit TSystemInfo(platform::Registry& registry);
    // The same with the host's names given, as the system calls would return them.
    TSystemInfo(platform::Registry& registry, const std::string& hostName,
                const std::string& loginName);

    const std::string& ComputerName() const { return computerName_; }
    const std::string& UserName() const { return userName_; }
    const std::string& WinDir() const { return winDir_; }
    const std::string& SysDir() const { return sysDir_; }
    const std::string& RegOwner() const { return regOwner_; }
    const std::string& RegCompany() const { return regCompany_; }
    const std::string& OSVersion() const { return osVersion_; }
    const std::string& OSPlatform() const { return osPlatform_; }
    int32_t OSPlatformID() const { return osPlatformId_; }

    // "Windows 98", "Windows2000", ... by platform identifier and minor version.
    static std::string platformText(uint32_t platformId, uint32_t minor);

  private:
    void readVersion(platform::Registry& registry);
    void readOwner(platform::Registry& registry);

    std::string computerName_;
    std::string userName_;
    std::string winDir_;
    std::string sysDir_;
    std::string regOwner_;
    std::string regCompany_;
    std::string osVersion_;
    std::string osPlatform_;
    int32_t osPlatformId_ = 0;
};

}  // namespace velmora
