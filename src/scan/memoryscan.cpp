// SPDX-License-Identifier: GPL-3.0-or-later
// Running processes: each program file is fingerprinted; a trojan's process is asked to close.

#include "components/systeminfo.h"
#include "environment/windowsfiles.h"
#include "platform/files.h"
#include "scan/processlist.h"
#include "scan/scanengine.h"

namespace velmora {

// Scans the running processes of the Windows installation. Each process's running file is
// fingerprinted, and a process whose fingerprint is the first of some trojan's is asked to close.
// When OSPlatformID reports 2, a TProcesses list is enumerated once. Otherwise the TRunningProcs
// snapshot is copied first, because closing a process re-reads that snapshot. Each examined
// process advances the progress by one step, against a range set to the process count.
bool ScanEngine::isprocesstrojan(const std::string& path) {
    // makefingerprint fills fingerprinttext_, which the lookup then reads; a file that cannot be
    // fingerprinted counts as no trojan.
    return makefingerprint(path) && lookup_.isFirstOfSomeTrojan(fingerprinttext_);
}

void ScanEngine::examineProcess(int processId, const std::string& path,
                                const std::string& runningFile) {
    if (!runningFile.empty() && platform::fileExists(prefix(), runningFile) &&
        isprocesstrojan(runningFile)) {
        WriteLog("Removing " + path + " from active memory.");
        if (!runningProcs_->CloseProcess(processId)) {
            WriteLog("Could not remove process: " + std::to_string(runningProcs_->LastError()));
        }
    }
    // This steps for every process, matched or not, so the steps add up to the range.
    observer_.progressStep();
}

void ScanEngine::scanmemory() {
    if (prefix().offline()) {
        WriteLog("Memory scan skipped: nothing runs in the Windows installation.");
        return;
    }
    if (SystemInfo->OSPlatformID() == 2) {
        TProcesses processes(prefix());
        processes.Enumerate();
        observer_.progressRange(processes.ProcessCount());
        for (int i = 0; i < processes.ProcessCount(); ++i) {
            const TProcessInfo& process = processes.Process(i);
            examineProcess(process.ProcessID, process.ModulePath, process.RunningFile);
        }
        return;
    }
    runningProcs_->Snapshot();
    observer_.progressRange(runningProcs_->ProcCount());
    // A copy: ending a process takes a new snapshot.
    std::vector<TProcessEntry> entries;
    for (int k = 0; k < runningProcs_->ProcCount(); ++k)
        entries.push_back(runningProcs_->ProcEntry(k));
    for (const TProcessEntry& entry : entries)
        examineProcess(entry.th32ProcessID, entry.szExeFile, entry.RunningFile);
}

}  // namespace velmora
