// SPDX-License-Identifier: GPL-3.0-or-later
// The one-time start-up sequence of a session.

#include <cctype>
#include <cstdio>

#include "app/packagedatabase.h"
#include "app/program.h"
#include "components/drivelist.h"
#include "components/systeminfo.h"
#include "environment/drives.h"
#include "environment/leftovers.h"
#include "environment/paths.h"
#include "environment/prefix.h"
#include "environment/startprogram.h"
#include "environment/windowsfiles.h"
#include "platform/installation.h"
#include "ui/driveclass.h"

namespace velmora {

namespace {

bool isFloppyRoot(const std::string& root) {
    const char first = root.empty() ? '\0' : root[0];
    return first == 'A' || first == 'B' || first == 'a' || first == 'b';
}

}  // namespace

void Program::examineDrives() {
    WriteLog("Examining drives");
    mainwindow_.drivescanlist.clear();
    for (int i = 0; i < driveList_->DriveCount(); ++i) {
        const std::string root = driveList_->DriveName(i);
        if (splashshown_) {
            ui_.splashStatus("Examining drive " + root);
            ui_.processMessages();
        }
        std::string label;
        if (options_.floppychk || !isFloppyRoot(root)) {
            label = platform::volumeLabel(prefix(), root).value_or("").substr(0, 127);
        }
        mainwindow_.drivescanlist.push_back({driveRowText(*driveList_, i, label), false});
        WriteLog(root + " " + label);
    }
}

// Killed runs leave full-size registry copies and extraction folders behind. Only a run
// that finds no other Velmora on the prefix removes them: another's are work in progress.
void Program::clearLeftovers() {
    runningLock_ = std::make_unique<platform::RunningLock>(prefix());
    if (!runningLock_->alone()) return;
    std::vector<std::filesystem::path> folders{prefix().root()};
    for (const std::string& folder :
         {std::string("C:\\"), std::string(platform::kWindowsDirectory), localpath()}) {
        if (auto host = platform::hostPath(prefix(), folder)) folders.push_back(*host);
    }
    const auto temp = platform::hostPath(prefix(), platform::tempFolder(prefix()));
    for (const auto& removed : platform::removeLeftovers(folders, temp.value_or(""))) {
        WriteLog("Removed a temporary file left by an earlier run: " + removed.string());
    }
}

void Program::logWhere() {
    std::error_code ec;
    const std::string line =
        prefix().offline() && request().windows
            ? "Windows installation: " + std::filesystem::absolute(*request().windows, ec).string()
            : "Prefix: " + std::filesystem::absolute(prefix().root(), ec).string();
    WriteLog(line);
    // Which prefix a quiet run looked at is said even when the log is off.
    if (!options_.logoptions.log && request().quietRun()) ui_.information(line);
}

void Program::initTimer() {
    // The first two lines follow the stored log settings.
    options_.logoptions = LoadLogOptions(registry_, localpath());
    WriteLog("*** Begin Session ***");
    logWhere();
    nameUnfinishedClean();
    WriteLog("Loading options");
    loadOptions();
    // A damaged registry file reads as empty and is never written: say so once, here. A
    // Windows installation's hives are described by its own notes.
    for (const auto& [root, file] : {std::pair{platform::RegRoot::LocalMachine, "system.reg"},
                                     std::pair{platform::RegRoot::CurrentUser, "user.reg"}}) {
        if (!prefix().offline() && !registry_.readable(root)) {
            WriteLog("The registry file " + (prefix().root() / file).string() +
                     " cannot be read: it is left as it is and its entries cannot be cleaned.");
        }
    }
    clearLeftovers();
    const bool hasArguments = request().commandLineRun();
    // Command-line runs, and unattended drive scans, never show the splash.
    if (hasArguments || options_.quiet) options_.splash = false;
    if (options_.splash) {
        ui_.showSplash();
        splashshown_ = true;
    }
    cleaner_.cleanlist.clear();
    trojans_.clear();

    WriteLog("System Is " + systemInfo_->OSPlatform() + " (" + systemInfo_->OSVersion() + ")");
    WriteLog("Local Path: " + localpath());
    WriteLog("System Directory: " + sysdir_);
    WriteLog("Windows Directory: " + windir_);
    if (const platform::OfflineWindows* offline = prefix().offline()) {
        for (const std::string& note : offline->notes) WriteLog(note);
    }
    handleUnfinishedClean();

    // A package upgrade brings a newer database that every prefix must take up.
    if (const auto data = platform::packageDataFolder()) {
        if (const auto folder = platform::hostPath(prefix(), localpath())) {
            const auto adopted = adoptPackageDatabase(prefix().root(), *folder, *data);
            if (!adopted.ok()) {
                WriteLog(adopted.error());
            } else if (adopted->has_value()) {
                WriteLog(**adopted);
            }
        }
    }
    WriteLog("Load Database");
    if (splashshown_) ui_.splashStatus("Loading database...");
    if (!LoadDatabase()) {
        ui_.information("Unable to load the trojan database!");
        // Nothing was scanned: a script or a timer must not read this as a clean result.
        endProgram(2);
        return;
    }

    if (!hasArguments) {
        try {
            examineDrives();
        } catch (...) {
            // The drive check list keeps the rows added so far.
        }
    }

    if (splashshown_) {
        platform::sleepMs(2000);
        ui_.closeSplash();
        splashshown_ = false;
    }
    if (!hasArguments && !options_.quiet && options_.updatechk) {
        platform::sleepMs(10);
        // A failure to start it is passed over: the person did not ask for it just now.
        const std::vector<std::string> command = {platform::updaterProgram().string(), "--prefix",
                                                  prefix().root().string()};
        if (!ui_.runUpdater(command, [this](int) {
                if (!mainCommands_.commandrunning) reloadDatabaseIfChanged();
            })) {
            platform::startHostProgram(command);
        }
    }

    if (!hasArguments) {
        mainwindow_.visible = true;
        ui_.showMainWindow();
    } else if (!scancommandline() && !updateonly_) {
        // The all-clear only when everything named was looked at: a missing path, or a
        // quiet run that named nothing, is no clean bill of health.
        const bool scannedAll = !request().unreadablePaths && scan_.hostOnlyFound().empty() &&
                                !(options_.quiet && request().paths.empty());
        if (scannedAll) {
            ui_.beep();
            ui_.information("No trojans were detected.");
        }
        // The session still ends in order: its log is trimmed and closed with its last line.
        Close();
        return;
    }
    if (options_.autoscan && !closeRequested_) mainCommands_.Collectfiledata1Click();
}

}  // namespace velmora
