// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The closing line of a quiet scan: what it looked at, found, cleaned and could not do.

#include <cstddef>
#include <ostream>
#include <string>

namespace velmora {

class Program;

struct ScanSummary {
    long files = 0;
    size_t found = 0;    // trojans found, those only a host path names included
    size_t cleaned = 0;  // of them, cleaned
    size_t problems = 0;
    std::string problemsLog;  // host path of problems.log
};

ScanSummary summarizeScan(const Program& program);
// "Summary: 1200 files scanned, 2 trojans found, 2 cleaned, 1 problem (see /.../problems.log)"
std::string summaryLine(const ScanSummary& summary);

// The end of every quiet scan: its summary line on `out`. Whoever else should hear that a
// quiet scan ended (found trojans above all) is told here.
void endQuietScan(const ScanSummary& summary, std::ostream& out);

}  // namespace velmora
