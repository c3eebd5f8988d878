// SPDX-License-Identifier: GPL-3.0-or-later
// The drive scan: memory, then the counting and the scanning pass over the drives; and the
// interval timer of every scan.

#include "components/fileiterator.h"
#include "environment/reachable.h"
#include "scan/scanengine.h"

namespace velmora {

// Each poll asks the observer whether to go on, and a false answer sets the stop flag that the
// drive loops check. The tick fires only while the timer runs, once at least 1000 clock ticks have
// passed since the last one. lastTick_ takes the time of the poll, not the due time, so late polls
// push later ticks back: a tick polled at 1350 makes the next one due at 2350.
void ScanEngine::processMessages() {
    if (!observer_.keepGoing()) cancelled_ = true;
    if (timerRunning_ && clock_.tickCount() - lastTick_ >= 1000) {
        lastTick_ = clock_.tickCount();
        elapsedTimer();
    }
}

// Counting starts over, and both passes forget their folders, so a new scan may walk every folder
// again. ratesum is left alone here.
void ScanEngine::startCounting() {
    counts_.filecount = 0;
    forgetFolders();
}

// Only the scanning pass runs the timer and resets scancount; filecount stays as the end of the
// gauge.
void ScanEngine::startScanning() {
    startTick_ = clock_.tickCount();
    lastTick_ = startTick_;
    counts_.elapsedsecs = 0;
    timerRunning_ = true;
    counts_.scancount = 0;
}

long ScanEngine::elapsedNow() const {
    return static_cast<long>((clock_.tickCount() - startTick_) / 1000);
}

// Integer division truncates: 2999 ticks since the start give 2 seconds. In the first second
// nothing is reported, which also keeps the division below from dividing by zero. For example, 450
// files scanned at 3 seconds give a filerate of 150, which is added to ratesum.
void ScanEngine::elapsedTimer() {
    counts_.elapsedsecs = static_cast<long>((clock_.tickCount() - startTick_) / 1000);
    if (counts_.elapsedsecs == 0) return;
    counts_.filerate = counts_.scancount / counts_.elapsedsecs;
    counts_.ratesum += counts_.filerate;
    observer_.timerTicked(counts_);
}

void ScanEngine::FileIteratorNewDirectory(const std::string& path) {
    // The path is captured by value, so the event does not rely on the caller's string.
    tellInOrder([this, path] { observer_.folderEntered(path); });
}

// The counting pass polls every 100 files, so a stop is noticed during a long count.
void ScanEngine::filecounterAddFile() {
    ++counts_.filecount;
    if (counts_.filecount % 100 == 0) processMessages();
}

// A drive that cannot be reached is no empty drive: it is a problem block of its own.
bool ScanEngine::reportUnreachableDrive(char letter) {
    // The letter 'C' gives the root "C:\".
    const std::string root = std::string(1, letter) + ":\\";
    const auto why = platform::unreachableFolder(prefix(), root);
    // No reason given means the drive can be reached, and it is scanned as usual.
    if (!why) return false;
    WriteLog("Drive " + root + " cannot be reached: " + *why + ".");
    observer_.problem({root, "PROBLEM: Could not reach this drive: " + *why + ".",
                       "SOLUTION: Check the drive's link in the prefix's dosdevices "
                       "folder, then scan again."});
    return true;
}

void ScanEngine::scanDrives(const std::string& scanletters) {
    try {
        startCounting();
        // A drive scan starts its mean rate from zero.
        counts_.ratesum = 0;

        observer_.phaseBegun(ScanPhase::Memory);
        WriteLog("Scanning active memory...");
        processMessages();
        scanmemory();
        WriteLog("Active memory scan complete.");
        observer_.phaseBegun(ScanPhase::SystemInformation);
        processMessages();

        // During counting the gauge steps once per drive; afterwards its range becomes the number
        // of files counted.
        observer_.progressRange(static_cast<long>(scanletters.size()));
        for (const char letter : scanletters) {
            WriteLog(std::string("File Count for Drive ") + letter);
            counter_->SetRootFolder(std::string(1, letter) + ":\\");
            counter_->Execute();
            observer_.progressStep();
            // A stop is checked after the drive's step, so the gauge has already moved for that
            // drive.
            if (cancelled_) break;
        }
        WriteLog("File count is " + std::to_string(counts_.filecount));
        observer_.progressRange(counts_.filecount);

        startScanning();
        processMessages();
        for (const char letter : scanletters) {
            if (cancelled_) break;
            // An unreachable drive was still given to the counting pass, but the scanning pass
            // skips it with a problem block of its own.
            if (reportUnreachableDrive(letter)) continue;
            WriteLog(std::string("Scanning Drive ") + letter);
            walker_->SetRootFolder(std::string(1, letter) + ":\\");
            runScanWalk();
        }

        timerRunning_ = false;
    } catch (...) {
        // The timer stops even when the scan throws, so later polls deliver no tick for a scan
        // that is over.
        timerRunning_ = false;
        throw;
    }
}

}  // namespace velmora
