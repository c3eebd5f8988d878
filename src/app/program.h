#pragma once
// The program object: all state of a Velmora session and the operations on it. The windows
// mirror it; quiet runs and the tests drive it through a headless UI port.

#include <memory>
#include <string>
#include <vector>

#include "app/uiport.h"
#include "database/trojantable.h"
#include "log/sessionlog.h"
#include "platform/prefix.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "settings/options.h"

namespace velmora {

class TBrkApart;

// What a session is made of; the program entry fills it from the command line.
struct ProgramSetup {
    platform::Prefix prefix;
    std::string localpath;         // the program folder, Windows path with trailing backslash
    std::string databasePassword;  // the setting's value; never logged or shown
};

class Program {
public:
    Program(ProgramSetup setup, platform::Registry& registry, platform::Clock& clock, UiPort& ui);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // --- state ---
    optionsrec options;
    ttrojans trojans;
    std::vector<std::string> extensionlist;
    std::vector<std::string> exceptionlist;
    std::string localpath;
    std::string sysdir;
    std::string windir;
    std::string databaseinfo = "database info";
    std::string statustext = "status";
    bool busy = false;
    bool splashshown = false;

    // --- operations ---
    void WriteLog(const std::string& text);
    void setstatus(bool isBusy, const std::string& text);

    // Loads localpath + "velmora.vdb" into the trojan table and exceptionlist. False on any
    // failure, reporting nothing itself.
    bool LoadDatabase();
    std::string ExpandDirMacros(const std::string& text) const;

    const platform::Prefix& prefix() const { return setup_.prefix; }
    platform::Registry& registry() { return registry_; }
    platform::Clock& clock() { return clock_; }
    UiPort& ui() { return ui_; }

private:
    void loadTrojan(class TQDBItem& db, TBrkApart& lines, TBrkApart& parts);

    ProgramSetup setup_;
    platform::Registry& registry_;
    platform::Clock& clock_;
    UiPort& ui_;
    SessionLog log_;
};

}  // namespace velmora
