// The scan command: memory, then the counting and the scanning pass over the ticked drives.

#include <cstdio>

#include "app/program.h"
#include "components/drivelist.h"
#include "components/fileiterator.h"
#include "components/systeminfo.h"
#include "platform/reachable.h"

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

void Program::processMessages() {
    ui_.processMessages();
    if (elapsedEnabled && clock_.tickCount() - lastTick_ >= 1000) {
        lastTick_ = clock_.tickCount();
        elapsedTimer();
    }
}

void Program::startElapsed() {
    starttick = clock_.tickCount();
    lastTick_ = starttick;
    elapsedsecs = 0;
    elapsedEnabled = true;
}

void Program::elapsedTimer() {
    elapsedsecs = static_cast<long>((clock_.tickCount() - starttick) / 1000);
    if (elapsedsecs == 0 || !scandlg) return;
    scandlg->filesscanned = std::to_string(scancount);
    char text[96];
    std::snprintf(text, sizeof text, "%2ld minute(s) and %s second(s)", elapsedsecs / 60,
                  zeropad(elapsedsecs % 60, 2).c_str());
    scandlg->elapsedtime = text;
    filerate = scancount / elapsedsecs;
    ratesum += filerate;
    if (ratesum / elapsedsecs > 0) {
        const long left = (filecount - scancount) / (ratesum / elapsedsecs);
        if (left % 60 > 0) {
            std::snprintf(text, sizeof text, "%2ld minute(s) and %s second(s) @ %2.1f files/sec",
                          left / 60, zeropad(left % 60, 2).c_str(),
                          static_cast<double>(ratesum) / static_cast<double>(elapsedsecs));
            scandlg->timeleft = text;
        }
    }
}

void Program::FileIteratorNewDirectory(const std::string& path) {
    if (!scandlg || ui_.minimized()) return;
    scandlg->scanfileinfo = path.size() <= 50 ? path : shortenpath(path, 46);
}

void Program::filecounterAddFile() {
    ++filecount;
    if (filecount % 100 == 0) processMessages();
}

void Program::newScanDialog(bool show) {
    // The dialog of an earlier scan stays alive: a command still running on it (Clean All
    // lets messages through, and a drop can start a scan then) keeps working on its own.
    if (scandlg) earlierScanDialogs_.push_back(std::move(scandlg));
    scandlg = std::make_unique<Tscandlg>();
    scandlg->visible = show;
    hostFolderCache_ = {};
    ui_.scanDialogChanged();
}

void Program::Collectfiledata1Click() {
    std::string scanletters;
    for (int i = 0; i < DriveList->DriveCount(); ++i) {
        if (i < static_cast<int>(mainwindow.drivescanlist.size()) &&
            mainwindow.drivescanlist[i].ticked) {
            scanletters += DriveList->DriveName(i).substr(0, 1);
        }
    }
    if (scanletters.empty()) return;
    cancelled = false;
    runscan(scanletters);
    if (scandlg) scandlg->setstopcaption("&Close");
}

// A drive that cannot be reached is no empty drive: it is a problem block of its own.
bool Program::reportUnreachableDrive(char letter) {
    const std::string root = std::string(1, letter) + ":\\";
    const auto why = platform::unreachableFolder(prefix(), root);
    if (!why) return false;
    WriteLog("Drive " + root + " cannot be reached: " + *why + ".");
    if (scandlg) {
        scandlg->addproblem({root, "PROBLEM: Could not reach this drive: " + *why + ".",
                             "SOLUTION: Check the drive's link in the prefix's dosdevices "
                             "folder, then scan again."});
    }
    return true;
}

void Program::runscan(const std::string& scanletters) {
    setstatus(true, "Scanning...");
    WriteLog("Beginning Scan");
    try {
        newScanDialog(!options.quiet);
        mainwindow.enabled = false;
        Tscandlg& dlg = *scandlg;
        dlg.progress.position = 0;
        dlg.animating = true;
        filecount = 0;
        ratesum = 0;
        cleanlist.clear();

        dlg.scanfileinfo = "Scanning active memory... one moment";
        WriteLog("Scanning active memory...");
        processMessages();
        scanmemory();
        WriteLog("Active memory scan complete.");
        dlg.scanfileinfo = "Gathering system information... one moment";
        processMessages();

        dlg.progress.max = static_cast<long>(scanletters.size());
        dlg.progress.position = 0;
        for (const char letter : scanletters) {
            WriteLog(std::string("File Count for Drive ") + letter);
            filecounter->SetRootFolder(std::string(1, letter) + ":\\");
            filecounter->Execute();
            dlg.progress.advance(1);
            if (cancelled) break;
        }
        WriteLog("File count is " + std::to_string(filecount));
        dlg.progress.max = filecount;

        startElapsed();
        scancount = 0;
        dlg.progress.position = 0;
        processMessages();
        for (const char letter : scanletters) {
            if (cancelled) break;
            if (reportUnreachableDrive(letter)) continue;
            WriteLog(std::string("Scanning Drive ") + letter);
            FileIterator->SetRootFolder(std::string(1, letter) + ":\\");
            FileIterator->Execute();
        }

        elapsedEnabled = false;
        dlg.setstopcaption("&Close");
        dlg.progress.position = dlg.progress.max;
        dlg.animating = false;
        dlg.timeleft.clear();
        dlg.scanfileinfo = "Scan completed.";
        WriteLog("Scan Complete");
        if (!dlg.trojansfoundlist.empty()) {
            dlg.cleanallbtnEnabled = true;
            dlg.detailsbtnEnabled = true;
        }
        if (dlg.problemsseen) {
            reportProblems("There were problems encountered while scanning, please see ",
                           "There were problems detecting during scanning, do you wish to view "
                           "the problem log?",
                           true);
        }
        if (options.autoclean) cleanallbtnClick();

        const long s = elapsedsecs;
        char line[128];
        if (s >= 2) {
            std::snprintf(line, sizeof line, "%ld files scanned in %ldm:%lds @ %2.1f files/s",
                          scancount, s / 60, s % 60,
                          static_cast<double>(ratesum) / static_cast<double>(s));
        } else {
            std::snprintf(line, sizeof line, "%ld files scanned in %ldm:%lds @ %ld files/s",
                          scancount, s / 60, s % 60, scancount);
        }
        setstatus(false, line);
    } catch (...) {
        // A failing scan step ends the scan silently.
        elapsedEnabled = false;
    }
}

}  // namespace velmora
