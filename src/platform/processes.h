#pragma once
// Running processes from /proc, with their program file as a Windows path of our prefix.

#include <string>
#include <vector>

#include "platform/prefix.h"

namespace velmora::platform {

struct ProcessInfo {
    int pid = 0;
    std::string exeFile;  // Windows path of the program file; empty when it cannot be told
};

// Every process whose /proc entry can be read, in ascending pid order. A Wine process's file
// is the mapping of the Windows path in its first argument; any other process's file is
// /proc/PID/exe. Both are turned into Windows paths of `prefix` (drive z: reaches all).
std::vector<ProcessInfo> listProcesses(const Prefix& prefix);

// Asks a process to close: SIGTERM, then waits at most timeoutMs for it to end. Never
// SIGKILL. Returns 0 when it ended, else an errno value (ETIMEDOUT when it did not end).
int askProcessToClose(int pid, int timeoutMs = 5000);

}  // namespace velmora::platform
