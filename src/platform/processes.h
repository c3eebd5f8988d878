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
// is the mapping of the Windows path in its first argument (the mapping holding that whole
// path's tail, else the first with its file name, ignoring case); any other process's file,
// and that of a process whose first argument names no mapped file, is /proc/PID/exe. Both
// are turned into Windows paths of `prefix` (drive z: reaches all). A program whose file was
// deleted is given as /proc/PID/exe itself (Z:\proc\PID\exe), which still reads its
// content. A process whose file cannot be read (another user's, a kernel thread) is listed
// with an empty exeFile.
std::vector<ProcessInfo> listProcesses(const Prefix& prefix);

// Asks a process to close: SIGTERM through a pidfd (never a recycled pid), then waits at most
// timeoutMs for it to end. Never SIGKILL. Returns 0 when it ended, else an errno value
// (ETIMEDOUT when it did not end, ESRCH when there is no such process). Our own process is
// never asked: EPERM.
int askProcessToClose(int pid, int timeoutMs = 5000);

}  // namespace velmora::platform
