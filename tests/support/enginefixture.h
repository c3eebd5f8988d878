// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scan engine and the cleaner on a test prefix, without the program object: the parts
// are made and wired as the program makes them, with the scan dialog's commands as the
// observer of both and a headless UI port.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "clean/cleaner.h"
#include "components/drivelist.h"
#include "components/systeminfo.h"
#include "database/trojantable.h"
#include "log/sessionlog.h"
#include "platform/system.h"
#include "registry/registry.h"
#include "scan/scanengine.h"
#include "settings/options.h"
#include "support/testdatabase.h"
#include "support/testprefix.h"
#include "ui/headlessui.h"
#include "ui/mainwindowmodel.h"
#include "ui/scandlgcommands.h"

namespace velmora::test {

// What the engines are made with and the engines themselves, for a session whose program
// folder is C:\Program Files\Velmora\. The lists start empty until startEngines fills them
// as the program has them after its start-up.
struct EngineParts {
    EngineParts(const platform::Prefix& prefix, platform::Registry& registry,
                platform::Clock& clock, UiPort& ui, bool commandLineRun = false);
    EngineParts(const EngineParts&) = delete;
    EngineParts& operator=(const EngineParts&) = delete;

    std::string localpath;
    optionsrec options;
    ttrojans trojans;
    std::vector<std::string> extensionlist;
    std::vector<std::string> exceptionlist;
    std::vector<std::string> archivepatterns;
    std::string sysdir;
    std::string windir;
    MainWindowModel mainwindow;
    // How often the scan dialog's commands asked for the end of the session.
    int closeRequests = 0;
    SessionLog log;
    TDriveList drives;
    TSystemInfo systemInfo;
    Cleaner cleaner;
    ScanEngine engine;
    ScanDlgCommands scanCommands;
};

class EngineFixture : public ::testing::Test {
  protected:
    // The parts of an interactive session, its session log on, in the program folder.
    EngineFixture();
    ~EngineFixture() override;

    // Makes the parts afresh: after the prefix changed (the drives and the Windows version
    // are read when they are made), or for a run that scans what its command line names.
    EngineParts& remakeEngines(bool commandLineRun = false);

    ScanEngine& engine() { return parts->engine; }
    Cleaner& cleaner() { return parts->cleaner; }
    ScanDlgCommands& scanCommands() { return parts->scanCommands; }
    // The scan dialog of the current scan; startScanDialog gives it a new one.
    Tscandlg& scanDialog() { return *parts->scanCommands.scandlg; }
    Tscandlg& startScanDialog();
    optionsrec& options() { return parts->options; }
    ttrojans& trojans() { return parts->trojans; }
    std::vector<std::string>& archivePatterns() { return parts->archivepatterns; }
    std::string& windir() { return parts->windir; }
    MainWindowModel& mainWindow() { return parts->mainwindow; }
    bool closeRequested() const { return parts->closeRequests > 0; }

    // What the start-up gives the engines: the stored options, the Windows folders, the
    // member patterns and scanned extensions, and these trojans read from a database in the
    // program folder (lines the loader logs go to the session log).
    void startEngines(const std::vector<TestTrojan>& trojans);

    // The texts of the session log's lines, without their time stamps.
    std::vector<std::string> logLines() const;
    std::string logText() const;

    TestPrefix env;
    platform::Registry registry;
    platform::ManualClock clock;
    // What the UI showed: messages, questions and every session-log line as written.
    std::ostringstream shown;
    HeadlessUi ui{&shown};
    std::unique_ptr<EngineParts> parts;
};

}  // namespace velmora::test
