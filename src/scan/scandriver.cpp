// SPDX-License-Identifier: GPL-3.0-or-later
// The drive scan: memory, then the counting and the scanning pass over the drives; and the
// interval timer of every scan.

#include <cstdio>

#include "components/fileiterator.h"
#include "environment/reachable.h"
#include "scan/scanengine.h"

namespace velmora {

std::string shortenpath(std::string path, size_t limit) {
    const size_t firstSlash = path.find('\\');
    const std::string head =
        (firstSlash == std::string::npos ? path : path.substr(0, firstSlash + 1)).substr(0, 5);
    size_t slash;
    while ((slash = path.find('\\')) != std::string::npos && path.size() > limit) {
        path.erase(0, slash + 1);
    }
    return head + "...\\" + path;
}

std::string zeropad(long number, size_t width) {
    std::string text = std::to_string(number);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

void ScanEngine::processMessages() {
    if (!observer_.keepGoing()) cancelled_ = true;
    if (timerRunning_ && clock_.tickCount() - lastTick_ >= 1000) {
        lastTick_ = clock_.tickCount();
        elapsedTimer();
    }
}

void ScanEngine::startCounting() {
    counts_.filecount = 0;
    forgetFolders();
}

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

void ScanEngine::elapsedTimer() {
    counts_.elapsedsecs = static_cast<long>((clock_.tickCount() - startTick_) / 1000);
    if (counts_.elapsedsecs == 0) return;
    observer_.filesScanned(std::to_string(counts_.scancount));
    char text[96];
    std::snprintf(text, sizeof text, "%2ld minute(s) and %s second(s)", counts_.elapsedsecs / 60,
                  zeropad(counts_.elapsedsecs % 60, 2).c_str());
    observer_.elapsedTime(text);
    counts_.filerate = counts_.scancount / counts_.elapsedsecs;
    counts_.ratesum += counts_.filerate;
    if (counts_.ratesum / counts_.elapsedsecs > 0) {
        const long left =
            (counts_.filecount - counts_.scancount) / (counts_.ratesum / counts_.elapsedsecs);
        if (left % 60 > 0) {
            std::snprintf(
                text, sizeof text, "%2ld minute(s) and %s second(s) @ %2.1f files/sec", left / 60,
                zeropad(left % 60, 2).c_str(),
                static_cast<double>(counts_.ratesum) / static_cast<double>(counts_.elapsedsecs));
            observer_.timeLeft(text);
        }
    }
}

void ScanEngine::FileIteratorNewDirectory(const std::string& path) {
    tellInOrder([this, path] { observer_.folderEntered(path); });
}

void ScanEngine::filecounterAddFile() {
    ++counts_.filecount;
    if (counts_.filecount % 100 == 0) processMessages();
}

// A drive that cannot be reached is no empty drive: it is a problem block of its own.
bool ScanEngine::reportUnreachableDrive(char letter) {
    const std::string root = std::string(1, letter) + ":\\";
    const auto why = platform::unreachableFolder(prefix(), root);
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
        counts_.ratesum = 0;

        observer_.currentItem("Scanning active memory... one moment");
        WriteLog("Scanning active memory...");
        processMessages();
        scanmemory();
        WriteLog("Active memory scan complete.");
        observer_.currentItem("Gathering system information... one moment");
        processMessages();

        observer_.progressRange(static_cast<long>(scanletters.size()));
        for (const char letter : scanletters) {
            WriteLog(std::string("File Count for Drive ") + letter);
            counter_->SetRootFolder(std::string(1, letter) + ":\\");
            counter_->Execute();
            observer_.progressStep();
            if (cancelled_) break;
        }
        WriteLog("File count is " + std::to_string(counts_.filecount));
        observer_.progressRange(counts_.filecount);

        startScanning();
        processMessages();
        for (const char letter : scanletters) {
            if (cancelled_) break;
            if (reportUnreachableDrive(letter)) continue;
            WriteLog(std::string("Scanning Drive ") + letter);
            walker_->SetRootFolder(std::string(1, letter) + ":\\");
            runScanWalk();
        }

        timerRunning_ = false;
    } catch (...) {
        timerRunning_ = false;
        throw;
    }
}

}  // namespace velmora
