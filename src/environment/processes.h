// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Running processes from /proc, with their program file as a Windows path of our prefix.

#include <string>
#include <vector>

#include "environment/prefix.h"

namespace velmora::platform {

struct ProcessInfo {
    int pid = 0;
    // The Windows path the process is known by, as a Windows task list shows it; empty when
    // it cannot be told.
    std::string exeFile;
    // The Windows path of the file really running, whose content is the program's; empty
    // when no drive reaches it. It differs from exeFile for a Wine process, whose program may
    // be one of Wine's own files mapped from the host.
    std::string runningFile;
};

// Every process whose /proc entry can be read, in ascending pid order.
//
// A Wine process shows its program as a Windows path of its own prefix in its first argument.
// The file running is the mapping of that path in /proc/PID/maps (the mapping holding the
// whole path's tail, else the first with its file name, ignoring case). It is known by that
// Windows path when it runs in `prefix` and the path lies on one of its drives; a process of
// another prefix is known by the file its path names there, in the Windows path of `prefix`;
// and when neither can be told, by the file running.
//
// Any other process, and one whose first argument names no mapped file, is known by
// /proc/PID/exe. A program whose file was deleted is given as /proc/PID/exe itself
// (Z:\proc\PID\exe), which still reads its content. Host paths are turned into Windows paths of
// `prefix` (drive z: reaches all). A process whose file cannot be read (another user's, a
// kernel thread) is listed with empty paths.
std::vector<ProcessInfo> listProcesses(const Prefix& prefix);

// Asks a process to close: SIGTERM through a pidfd (never a recycled pid), then waits at most
// timeoutMs for it to end. Never SIGKILL. Returns 0 when it ended, else an errno value
// (ETIMEDOUT when it did not end, ESRCH when there is no such process). Our own process is
// never asked: EPERM.
int askProcessToClose(int pid, int timeoutMs = 5000);

}  // namespace velmora::platform
