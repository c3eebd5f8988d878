// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/enginefixture.h"

#include <iostream>
#include <iterator>
#include <stdexcept>

#include "database/trojandatabase.h"
#include "environment/paths.h"
#include "environment/prefix.h"
#include "environment/windowsfiles.h"
#include "platform/textlines.h"
#include "scan/scanlists.h"

namespace velmora::test {

namespace {

// A single backslash is appended unless one is already last, so "C:\\windows" and "C:\\windows\\"
// both end as "C:\\windows\\", and an empty folder becomes "\\".
std::string withBackslash(std::string folder) {
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder;
}

}  // namespace

// Members are built in declaration order, so scanCommands comes after the cleaner and engine that
// are given it. The log's lambda reads options.logoptions at each call, so later option changes
// take effect.
EngineParts::EngineParts(const platform::Prefix& prefix, platform::Registry& registry,
                         platform::Clock& clock, UiPort& ui, bool commandLineRun)
    : localpath(platform::kProgramDirectory),
      log(
          prefix, [this]() -> const logoptionsrec& { return options.logoptions; },
          [&ui](const std::string& line) { ui.logLine(line); }),
      drives(prefix),
      systemInfo(registry),
      cleaner(prefix, registry, systemInfo, {options, trojans, windir, localpath}, log,
              scanCommands),
      engine(prefix, systemInfo, clock,
             {options, trojans, extensionlist, exceptionlist, archivepatterns}, log, scanCommands),
      scanCommands({prefix, localpath, commandLineRun, options, mainwindow, engine, cleaner, log,
                    ui, [this] { ++closeRequests; }}) {
    // When the log file cannot be written, the text goes to stderr in a quiet run and to
    // ui.information otherwise. options.quiet is read at the moment of the failure.
    log.onUnwritable([this, &ui](const std::string& text) {
        if (options.quiet) {
            std::cerr << text << '\n' << std::flush;
        } else {
            ui.information(text);
        }
    });
}

EngineFixture::EngineFixture() : registry(env.prefix()) {
    remakeEngines();
}

EngineFixture::~EngineFixture() = default;

// The old parts are destroyed before the new ones are made. The new parts get logging switched on,
// to logfile.txt in the program folder.
EngineParts& EngineFixture::remakeEngines(bool commandLineRun) {
    parts.reset();
    parts = std::make_unique<EngineParts>(env.prefix(), registry, clock, ui, commandLineRun);
    parts->options.logoptions.log = true;
    parts->options.logoptions.filename = parts->localpath + "logfile.txt";
    return *parts;
}

// The previous scan dialog, if any, is replaced and destroyed.
Tscandlg& EngineFixture::startScanDialog() {
    parts->scanCommands.scandlg = std::make_unique<Tscandlg>();
    return scanDialog();
}

// The test trojans are written to a database in the program folder and loaded with the prefix's
// Windows folders. The lookup is built only after the load, because the lookup is made from the
// loaded trojans.
void EngineFixture::startEngines(const std::vector<TestTrojan>& trojans) {
    EngineParts& p = *parts;
    LoadOptions(registry, p.localpath, p.options);
    p.sysdir = withBackslash(env.prefix().systemDirectory());
    p.windir = withBackslash(env.prefix().windowsDirectory());
    p.archivepatterns.assign(std::begin(kArchivePatterns), std::end(kArchivePatterns));
    p.extensionlist.assign(std::begin(kScanExtensions), std::end(kScanExtensions));

    const std::string database = p.localpath + "velmora.vdb";
    writeTrojanDatabase(env.host(database), trojans);
    TrojanLoadHooks hooks;
    hooks.log = [&p](const std::string& line) { p.log.WriteLog(line); };
    p.trojans.clear();
    const platform::Status loaded = loadTrojanDatabase(
        {env.host(database), "morvatesk", env.host(platform::tempFolder(env.prefix()))}, p.sysdir,
        p.windir, p.trojans, p.exceptionlist, hooks);
    // Ends the test as the exception of a failed load did: nothing after it would mean much.
    if (!loaded) throw std::runtime_error("the test database did not load: " + loaded.error());
    p.engine.buildLookup();
}

// Returns an empty string when no log file exists yet.
std::string EngineFixture::logText() const {
    const std::string file = parts->localpath + "logfile.txt";
    return env.exists(file) ? env.readFile(file) : std::string();
}

std::vector<std::string> EngineFixture::logLines() const {
    return sessionLogLines(env);
}

}  // namespace velmora::test
