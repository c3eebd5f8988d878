// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/processlist.h"

#include "environment/paths.h"
#include "environment/processes.h"

namespace velmora {

void TProcesses::Enumerate() {
    list_.clear();
    for (const platform::ProcessInfo& process : platform::listProcesses(prefix_)) {
        TProcessInfo& info = list_.emplace_back();
        info.ProcessID = process.pid;
        info.ModulePath = process.exeFile;
        // An empty exeFile gives an empty ModuleName, without calling namePart.
        info.ModuleName = process.exeFile.empty() ? "" : platform::namePart(process.exeFile);
        info.RunningFile = process.runningFile;
    }
}

// Only the count is compared with the previous snapshot: a longer list fires OnCreatedProcess, a
// shorter one OnTerminatedProcess, and an equal count fires neither, even if the processes
// changed.
void TRunningProcs::Snapshot() {
    const size_t before = entries_.size();
    entries_.clear();
    for (const platform::ProcessInfo& process : platform::listProcesses(prefix_)) {
        if (entries_.size() >= kMaxEntries) break;
        entries_.push_back({process.pid, process.exeFile.substr(0, 260), process.runningFile});
    }
    if (entries_.size() > before && OnCreatedProcess) OnCreatedProcess();
    if (entries_.size() < before && OnTerminatedProcess) OnTerminatedProcess();
}

bool TRunningProcs::CloseProcess(int processId) {
    lastError_ = platform::askProcessToClose(processId, 5000);
    if (lastError_ != 0) return false;
    // The list is re-read before OnTerminatedProcess fires; Snapshot may already have fired it
    // when the count dropped, so one close can fire it twice.
    Snapshot();
    if (OnTerminatedProcess) OnTerminatedProcess();
    return true;
}

}  // namespace velmora
