// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two process lists of the memory scan: TProcesses for the NT family, TRunningProcs (the
// process snapshot, which also ends processes) for Windows 95, 98 and ME. Both read the
// running processes of the host through the platform layer.

#include <functional>
#include <string>
#include <vector>

#include "environment/prefix.h"
#include "platform/limits.h"

namespace velmora {

struct TProcessInfo {
    int ProcessID = 0;
    std::string ModuleName;  // the program file's name; empty when it cannot be told
    std::string ModulePath;  // its Windows path; empty when it cannot be told
    // The file really running, which a Wine process maps from the host (Windows path).
    std::string RunningFile;
};

class TProcesses {
  public:
    explicit TProcesses(platform::Prefix prefix) : prefix_(std::move(prefix)) {}
    void Enumerate();
    int ProcessCount() const { return static_cast<int>(list_.size()); }
    const TProcessInfo& Process(int index) const { return list_.at(static_cast<size_t>(index)); }

  private:
    platform::Prefix prefix_;
    std::vector<TProcessInfo> list_;
};

struct TProcessEntry {
    int th32ProcessID = 0;
    std::string szExeFile;    // at most 260 characters
    std::string RunningFile;  // as in TProcessInfo
};

class TRunningProcs {
  public:
    static constexpr int kMaxEntries = kMaxProcessEntries;

    explicit TRunningProcs(platform::Prefix prefix) : prefix_(std::move(prefix)) {}
    // Re-reads the process list; processes beyond the 1024th are not kept.
    void Snapshot();
    // True when the process ended within 5000 ms of being asked to close. The error of a
    // failure is left in LastError (an errno value).
    bool CloseProcess(int processId);

    int ProcCount() const { return static_cast<int>(entries_.size()); }
    const TProcessEntry& ProcEntry(int index) const {
        return entries_.at(static_cast<size_t>(index));
    }
    int LastError() const { return lastError_; }

    std::function<void()> OnCreatedProcess;
    std::function<void()> OnTerminatedProcess;

  private:
    platform::Prefix prefix_;
    std::vector<TProcessEntry> entries_;
    int lastError_ = 0;
};

}  // namespace velmora
