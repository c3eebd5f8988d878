// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a scan tells the one who runs it: progress, the trojans found, the problems met, and
// whether to go on. The scan dialog's model follows these calls; quiet runs fill it too.
// Every event does nothing unless overridden: a user listens only to what it shows.

#include <string>
#include <vector>

namespace velmora {

class ScanObserver {
  public:
    virtual ~ScanObserver() = default;

    // Lets the windows act (their Stop button among them); false stops the scan.
    virtual bool keepGoing() { return true; }

    // The gauge of the work: a new range from 0 to max, and one step along it.
    virtual void progressRange(long /*max*/) {}
    virtual void progressStep() {}
    // The phase or the item at work, and a folder a walk enters.
    virtual void currentItem(const std::string& /*text*/) {}
    virtual void folderEntered(const std::string& /*path*/) {}
    // The counts and times shown while a scan runs.
    virtual void filesScanned(const std::string& /*text*/) {}
    virtual void elapsedTime(const std::string& /*text*/) {}
    virtual void timeLeft(const std::string& /*text*/) {}

    // The archive at work: the member being unpacked (empty: none), the archive's own gauge
    // in percent, and whether that gauge is shown.
    virtual void archiveMember(const std::string& /*text*/) {}
    virtual void archiveProgress(int /*percent*/) {}
    virtual void archiveShown(bool /*shown*/) {}

    // A file (Windows path) whose fingerprint is a slot of the trojan at this table index.
    virtual void trojanFound(int /*trojanIndex*/, const std::string& /*path*/) {}
    // One block of the problem report: its lines, without the closing empty line.
    virtual void problem(const std::vector<std::string>& /*lines*/) {}
};

}  // namespace velmora
