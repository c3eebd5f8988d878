#include "app/program.h"

#include <iostream>

#include "components/brkapart.h"
#include "components/drivelist.h"
#include "components/fileiterator.h"
#include "components/systeminfo.h"
#include "scan/processlist.h"

namespace velmora {

Program::Program(ProgramSetup setup, platform::Registry& registry, platform::Clock& clock,
                 UiPort& ui)
    : args(setup.args),
      localpath(setup.localpath),
      setup_(std::move(setup)),
      registry_(registry),
      clock_(clock),
      ui_(ui),
      log_(
          setup_.prefix, [this]() -> const logoptionsrec& { return options.logoptions; },
          [this](const std::string& line) { ui_.logLine(line); }) {
    log_.onUnwritable([this](const std::string& text) {
        if (options.quiet) {
            std::cerr << text << '\n' << std::flush;
        } else {
            ui_.information(text);
        }
    });
    DriveList = std::make_unique<TDriveList>(setup_.prefix);
    SystemInfo = std::make_unique<TSystemInfo>(registry_);
    rp = std::make_unique<TRunningProcs>(setup_.prefix);

    filecounter = std::make_unique<TFileIterator>(setup_.prefix);
    filecounter->SetOptions({fiRecurseFolders});
    filecounter->OnAddFile = [this](const std::string&, const TFileInfo&) { filecounterAddFile(); };

    FileIterator = std::make_unique<TFileIterator>(setup_.prefix);
    FileIterator->SetOptions({fiPath, fiRecurseFolders});
    FileIterator->OnAddFileQuery = [this](const std::string& name, const TFileInfo&, bool& canAdd) {
        FileIteratorAddFileQuery(name, canAdd);
    };
    FileIterator->OnAddFile = [this](const std::string& name, const TFileInfo&) {
        FileIteratorAddFile(name);
    };
    FileIterator->OnNewDirectory = [this](const std::string& path) {
        FileIteratorNewDirectory(path);
    };
    // A file whose host name holds a backslash cannot be named as a Windows path; it is
    // reported as a file that could not be scanned rather than passed over.
    FileIterator->OnUnnamable = [this](const std::string& folder, const std::string& hostName) {
        if (scandlg) {
            scandlg->addproblem({folder + "\\" + hostName, "PROBLEM: Could not scan this file.",
                                 "SOLUTION: Inspect the file manually or ask for help."});
        }
    };
}

Program::~Program() = default;

void Program::WriteLog(const std::string& text) {
    log_.WriteLog(text);
}

void Program::setstatus(bool isBusy, const std::string& text) {
    busy = isBusy;
    statustext = text;
    ui_.statusChanged(isBusy, text);
}

void Program::endProgram(int code) {
    ended = true;
    exitcode = code;
    ui_.endProgram(code);
}

void Program::FormClose() {
    WriteLog("*** End Session ***");
    extensionlist.clear();
    exceptionlist.clear();
    setstatus(true, "Shutting down...");
    cancelled = true;
    FileIterator->Stop();
    endProgram(0);
}

}  // namespace velmora
