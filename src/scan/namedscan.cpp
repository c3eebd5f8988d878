// Scans of named items: the command line's files and folders, and names dropped on the
// main window.

#include <cstdio>

#include "app/program.h"
#include "components/fileiterator.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace velmora {

namespace {

bool isSwitchArgument(const std::string& arg) {
    return arg.find('/') != std::string::npos;
}

std::string asciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

bool Program::isfolder(const std::string& path) {
    const auto attr = platform::getAttributes(prefix(), path);
    return attr && (*attr & platform::kAttrDirectory);
}

void Program::countNamed(const std::string& item) {
    if (!isSwitchArgument(item) && isfolder(item)) {
        filecounter->SetRootFolder(item);
        filecounter->Execute();
    } else {
        ++filecount;
    }
}

void Program::scanNamed(const std::string& item, bool yield) {
    Tscandlg& dlg = *scandlg;
    dlg.progress.advance(1);
    ++scancount;
    dlg.scanfileinfo = item.size() > 50 ? shortenpath(item, 46) : item;
    dlg.filesscanned = std::to_string(scancount);
    char text[64];
    std::snprintf(text, sizeof text, "%2ld minutes and %2ld seconds", elapsedsecs / 60,
                  elapsedsecs % 60);
    dlg.elapsedtime = text;
    if (yield) processMessages();
    if (isfolder(item)) {
        FileIterator->SetRootFolder(item);
        FileIterator->Execute();
    } else if (!isexception(asciiLower(platform::namePart(item)))) {
        scanarchive(item);
        scanfile(item);
    }
}

std::string Program::namedStatistics() const {
    char line[128];
    std::snprintf(line, sizeof line, "%ld files scanned in %ldm:%lds @ %ld files/s", scancount,
                  elapsedsecs / 60, elapsedsecs % 60,
                  elapsedsecs == 0 ? scancount : scancount / elapsedsecs);
    return line;
}

void Program::endNamedScan(bool fillGauge, bool askAlways) {
    Tscandlg& dlg = *scandlg;
    dlg.setstopcaption("&Close");
    elapsedEnabled = false;
    dlg.animating = false;
    if (fillGauge) dlg.progress.position = dlg.progress.max;
    dlg.scanfileinfo = "Scan completed.";
    if (!dlg.trojansfoundlist.empty()) {
        dlg.cleanallbtnEnabled = true;
        dlg.detailsbtnEnabled = true;
    }
    if (dlg.problemsseen) {
        reportProblems("There were problems encountered while scanning, please see ",
                       "There were problems detecting during cleaning, do you wish to view the "
                       "problem log?",
                       askAlways || !options.quiet);
    }
    dlg.timeleft.clear();
    setstatus(false, namedStatistics());
}

bool Program::scancommandline() {
    const auto hasSwitch = [this](const char* text) {
        for (const std::string& arg : args) {
            if (arg.find(text) != std::string::npos) return true;
        }
        return false;
    };
    if (hasSwitch("/x")) options.quiet = true;
    if (hasSwitch("/b")) options.backup = true;
    if (hasSwitch("/c")) options.autoclean = true;
    if (hasSwitch("/u")) {
        options.quiet = true;
        platform::startProgram(prefix(), localpath + "zentrel.exe /silent");
        updateonly = true;
        Close();
        return false;
    }

    commandrunning = true;
    cancelled = false;
    // The main window first, so that the dialog opens on top of it.
    if (!options.quiet) {
        mainwindow.visible = true;
        ui_.showMainWindow();
    }
    newScanDialog(!options.quiet);
    setstatus(true, "Scanning...");
    filecount = 0;
    for (const std::string& arg : args) countNamed(arg);
    scandlg->progress.max = filecount;
    scandlg->progress.position = 0;
    scandlg->animating = true;
    startElapsed();
    scancount = 0;
    for (const std::string& arg : args) {
        if (!isSwitchArgument(arg)) scanNamed(arg, true);
    }
    endNamedScan(true, false);
    commandrunning = false;
    ui_.scanDialogUpdated(*scandlg);

    const bool found = !scandlg->trojansfoundlist.empty();
    if (options.autoclean && found) {
        cleanallbtnClick();
    } else if (options.quiet) {
        Close();
    }
    return found;
}

void Program::mdDropFilesFilesDroped(const std::vector<std::string>& files) {
    if (commandrunning) return;
    commandrunning = true;
    cancelled = false;
    newScanDialog(true);
    setstatus(true, "Scanning...");
    cleanlist.clear();
    scandlg->progress.position = 0;
    scandlg->animating = true;
    startElapsed();
    scancount = 0;
    filecount = 0;
    for (const std::string& name : files) countNamed(name);
    scandlg->progress.max = filecount;
    for (const std::string& name : files) scanNamed(name, false);
    endNamedScan(false, true);
    commandrunning = false;
    ui_.scanDialogUpdated(*scandlg);
}

}  // namespace velmora
