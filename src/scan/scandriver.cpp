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
    if (!observer_.keepGoing()) cancelled = true;
    if (elapsedEnabled && clock_.tickCount() - lastTick_ >= 1000) {
        lastTick_ = clock_.tickCount();
        elapsedTimer();
    }
}

void ScanEngine::startElapsed() {
    starttick = clock_.tickCount();
    lastTick_ = starttick;
    elapsedsecs = 0;
    elapsedEnabled = true;
}

long ScanEngine::elapsedNow() const {
    return static_cast<long>((clock_.tickCount() - starttick) / 1000);
}

void ScanEngine::elapsedTimer() {
    elapsedsecs = static_cast<long>((clock_.tickCount() - starttick) / 1000);
    if (elapsedsecs == 0) return;
    observer_.filesScanned(std::to_string(scancount));
    char text[96];
    std::snprintf(text, sizeof text, "%2ld minute(s) and %s second(s)", elapsedsecs / 60,
                  zeropad(elapsedsecs % 60, 2).c_str());
    observer_.elapsedTime(text);
    filerate = scancount / elapsedsecs;
    ratesum += filerate;
    if (ratesum / elapsedsecs > 0) {
        const long left = (filecount - scancount) / (ratesum / elapsedsecs);
        if (left % 60 > 0) {
            std::snprintf(text, sizeof text, "%2ld minute(s) and %s second(s) @ %2.1f files/sec",
                          left / 60, zeropad(left % 60, 2).c_str(),
                          static_cast<double>(ratesum) / static_cast<double>(elapsedsecs));
            observer_.timeLeft(text);
        }
    }
}

void ScanEngine::FileIteratorNewDirectory(const std::string& path) {
    tellInOrder([this, path] { observer_.folderEntered(path); });
}

void ScanEngine::filecounterAddFile() {
    ++filecount;
    if (filecount % 100 == 0) processMessages();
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
        filecount = 0;
        ratesum = 0;
        forgetFolders();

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
            filecounter->SetRootFolder(std::string(1, letter) + ":\\");
            filecounter->Execute();
            observer_.progressStep();
            if (cancelled) break;
        }
        WriteLog("File count is " + std::to_string(filecount));
        observer_.progressRange(filecount);

        startElapsed();
        scancount = 0;
        processMessages();
        for (const char letter : scanletters) {
            if (cancelled) break;
            if (reportUnreachableDrive(letter)) continue;
            WriteLog(std::string("Scanning Drive ") + letter);
            FileIterator->SetRootFolder(std::string(1, letter) + ":\\");
            runScanWalk();
        }

        elapsedEnabled = false;
    } catch (...) {
        elapsedEnabled = false;
        throw;
    }
}

}  // namespace velmora
