// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The velmora-guard program: its command line, and the guard's run in user mode (inotify)
// or system mode (fanotify permission events) until SIGTERM.

namespace velmora {

int guardMain(int argc, char** argv);

}  // namespace velmora
