// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The guard's system mode: fanotify permission events on whole mounts. Opening or running a
// file whose fingerprint is a trojan's is denied; every other open is allowed. Verdicts are
// kept per (device, inode, change time, size), the guard's own opens are allowed at once,
// and a check that takes too long lets the open through and says so in the log.

#include <filesystem>
#include <vector>

namespace velmora {

class GuardEngine;

// Runs until a signal arrives on `signalFd`; gives the program's exit code.
int runSystemMode(GuardEngine& engine, const std::vector<std::filesystem::path>& mounts,
                  int signalFd);

}  // namespace velmora
