// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The closing line of a quiet scan: what it looked at, found, cleaned and could not do.

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>

namespace velmora {

class Program;

struct ScanSummary {
    long files = 0;
    size_t found = 0;    // trojans found, those only a host path names included
    size_t cleaned = 0;  // of them, cleaned
    size_t problems = 0;
    std::string problemsLog;  // host path of problems.log
    std::string sessionLog;   // host path of the session log, when logging is on
};

ScanSummary summarizeScan(const Program& program);
// "Summary: 1200 files scanned, 2 trojans found, 2 cleaned, 1 problem (see /.../problems.log)"
std::string summaryLine(const ScanSummary& summary);

// The desktop notification of a quiet scan that found trojans: its title and text.
std::pair<std::string, std::string> findsNotification(const ScanSummary& summary);

// The end of every quiet scan: its summary line on `out`, and when it found trojans, one
// desktop notification (a scheduled scan has nobody reading its output). A desktop without
// a session bus or a notification service is not an error of the scan.
void endQuietScan(const ScanSummary& summary, std::ostream& out);

}  // namespace velmora
