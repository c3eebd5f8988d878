// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a scan tells the one who runs it: progress, the trojans found, the problems met, and
// whether to go on. The scan dialog's model follows these calls; quiet runs fill it too.
// Every event does nothing unless overridden: a user listens only to what it shows. The
// events carry paths and figures; what the windows make of them is theirs.

#include <string>
#include <vector>

#include "scan/scancounts.h"

namespace velmora {

// The steps of a drive scan before its walk of the drives.
enum class ScanPhase { Memory, SystemInformation };

class ScanObserver {
  public:
    virtual ~ScanObserver() = default;

    // Lets the windows act (their Stop button among them); false stops the scan.
    virtual bool keepGoing() { return true; }

    // The gauge of the work: a new range from 0 to max, and one step along it.
    virtual void progressRange(long /*max*/) {}
    virtual void progressStep() {}
    // A phase of a drive scan begins.
    virtual void phaseBegun(ScanPhase /*phase*/) {}
    // A named item (a file or folder of the command line or of a drop) is scanned next; the
    // counts as they stand.
    virtual void namedItemBegun(const std::string& /*item*/, const ScanCounts& /*counts*/) {}
    // A walk enters a folder.
    virtual void folderEntered(const std::string& /*path*/) {}
    // The interval timer's tick, about once a second of the scanning pass after its first.
    virtual void timerTicked(const ScanCounts& /*counts*/) {}

    // The archive at work: shown when its members are unpacked, hidden with its member when
    // done; the member being unpacked, and the archive's own gauge in percent.
    virtual void archiveShown(bool /*shown*/) {}
    virtual void archiveMember(const std::string& /*archivePath*/, const std::string& /*member*/) {}
    virtual void archiveProgress(int /*percent*/) {}

    // A file (Windows path) whose fingerprint is a slot of the trojan at this table index.
    virtual void trojanFound(int /*trojanIndex*/, const std::string& /*path*/) {}
    // One block of the problem report: its lines, without the closing empty line.
    virtual void problem(const std::vector<std::string>& /*lines*/) {}
};

}  // namespace velmora
