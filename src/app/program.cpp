// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/program.h"

#include <iostream>

#include "components/brkapart.h"
#include "components/drivelist.h"
#include "components/fileiterator.h"
#include "components/systeminfo.h"
#include "database/trojanloader.h"
#include "environment/paths.h"
#include "log/logmaintenance.h"
#include "scan/scanlists.h"

namespace velmora {

namespace {

// GetSystemDirectoryA / GetWindowsDirectoryA into a 128-character buffer, with a trailing
// backslash added when missing.
std::string folderWithBackslash(const std::string& folder) {
    // Keeps at most 127 characters, as the 128-character buffer with its terminator would. For
    // example, "C:\WINDOWS" becomes "C:\WINDOWS\", and an empty folder becomes a lone backslash.
    std::string text = folder.substr(0, 127);
    if (text.empty() || text.back() != '\\') text += '\\';
    return text;
}

}  // namespace

// The initialisers run in the member order declared in program.h, not the order of this list. So
// setup_, the references, options_ and log_ exist before the drive list, system info, cleaner and
// scan engine are built from them.
Program::Program(ProgramSetup setup, platform::Registry& registry, platform::Clock& clock,
                 UiPort& ui)
    : setup_(std::move(setup)),
      registry_(registry),
      clock_(clock),
      ui_(ui),
      extensionlist_(std::begin(kScanExtensions), std::end(kScanExtensions)),
      sysdir_(folderWithBackslash(setup_.prefix.systemDirectory())),
      windir_(folderWithBackslash(setup_.prefix.windowsDirectory())),
      archivepatterns_(std::begin(kArchivePatterns), std::end(kArchivePatterns)),
      log_(
          setup_.prefix, [this]() -> const logoptionsrec& { return options_.logoptions; },
          [this](const std::string& line) { ui_.logLine(line); }),
      driveList_(std::make_unique<TDriveList>(setup_.prefix)),
      systemInfo_(std::make_unique<TSystemInfo>(registry_)),
      cleaner_(setup_.prefix, registry_, *systemInfo_,
               {options_, trojans_, windir_, setup_.localpath}, log_, scanCommands_),
      scan_(setup_.prefix, *systemInfo_, clock_,
            {options_, trojans_, extensionlist_, exceptionlist_, archivepatterns_}, log_,
            scanCommands_),
      scanCommands_({setup_.prefix, setup_.localpath, setup_.request.commandLineRun(), options_,
                     mainwindow_, scan_, cleaner_, log_, ui_, [this] { Close(); }}),
      mainCommands_({setup_.prefix, setup_.localpath, setup_.request.dryRun, registry_, options_,
                     mainwindow_, *driveList_, scan_, cleaner_, scanCommands_, log_, ui_}) {
    // This is set after construction because the lambda captures this. The main window's commands
    // call it between commands to reload a changed database.
    mainCommands_.refreshDatabase = [this] { reloadDatabaseIfChanged(); };
    // When the log file cannot be written, a quiet run has no window, so the text goes to standard
    // error. Otherwise it appears in an information box.
    log_.onUnwritable([this](const std::string& text) {
        if (options_.quiet) {
            std::cerr << text << '\n' << std::flush;
        } else {
            ui_.information(text);
        }
    });
}

Program::~Program() = default;

void Program::loadOptions() {
    LoadOptions(registry_, localpath(), options_);
}

// Each choice can only turn an option on. A false choice leaves a stored true untouched.
void Program::chooseForThisRun(const RunChoices& choices) {
    if (choices.quiet) options_.quiet = true;
    if (choices.backup) options_.backup = true;
    if (choices.autoclean) options_.autoclean = true;
}

// The lookup is rebuilt after the new table is moved in, so the scan never matches against the old
// table.
void Program::takeTrojanTable(ttrojans table) {
    trojans_ = std::move(table);
    databaseinfo_ = databaseInfoLine(trojans_);
    ui_.databaseInfoChanged(databaseinfo_);
    scan_.buildLookup();
}

void Program::WriteLog(const std::string& text) {
    log_.WriteLog(text);
}

// ended_ and exitcode_ are set before the UI is told. That way hasEnded() and exitCode() already
// answer if the UI acts on the end at once.
void Program::endProgram(int code) {
    ended_ = true;
    exitcode_ = code;
    ui_.endProgram(code);
}

void Program::FormCloseQuery() {
    ui_.showShutdown(!options_.quiet);
    // Lets the shutdown display appear before the trimming, which may take a while.
    ui_.processMessages();
    const logoptionsrec& log = options_.logoptions;
    const auto host = platform::hostPath(prefix(), log.filename);
    std::error_code ec;
    if (log.restrict && host && std::filesystem::exists(*host, ec)) {
        // A log that cannot be read or replaced is left as it is; the program still closes,
        // and the session's last line says why the log was not trimmed.
        long long progressMax = 0;
        // trimLogFile fills in the progress maximum and the step lengths. These are replayed to
        // the UI only after trimming finishes.
        std::vector<size_t> steps;
        const bool trimmed = trimLogFile(*host, log, progressMax, steps);
        ui_.shutdownProgressMax(progressMax);
        for (const size_t length : steps) ui_.shutdownProgressStep(length);
        if (!trimmed) WriteLog("Could not trim the log file " + log.filename);
    }
    ui_.closeShutdown();
}

void Program::FormClose() {
    // Expiry and the closing log line come before the scan is cancelled and endProgram runs, so
    // both are still written to the session log.
    expireUndoRecords();
    WriteLog("*** End Session ***");
    extensionlist_.clear();
    exceptionlist_.clear();
    mainCommands_.setstatus(true, "Shutting down...");
    scan_.cancel();
    // A status set before closing (the updater's, for -u) is the session's.
    endProgram(exitcode_);
}

}  // namespace velmora
