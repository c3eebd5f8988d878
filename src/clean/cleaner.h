#pragma once
// The cleaner: builds the clean list from the trojans a scan finds and carries out its
// instructions, with the start-up files and removal at restart. It is made with what it
// needs, reads the lists its user keeps, and reports through its observer.

#include <string>

#include "clean/cleanlist.h"
#include "clean/cleanobserver.h"
#include "database/trojantable.h"
#include "log/sessionlog.h"
#include "platform/prefix.h"
#include "platform/registry.h"
#include "settings/options.h"

namespace velmora {

class TDriveList;
class TSystemInfo;

class Cleaner {
  public:
    // What the cleaner reads; its user owns and fills them. Listing a trojan marks it in
    // the table.
    struct Lists {
        const optionsrec& options;
        ttrojans& trojans;
        const std::string& windir;  // the Windows folder, with a trailing backslash
    };

    Cleaner(const platform::Prefix& prefix, platform::Registry& registry,
            const TSystemInfo& systemInfo, TDriveList& drives, Lists lists, SessionLog& log,
            CleanObserver& observer);
    Cleaner(const Cleaner&) = delete;
    Cleaner& operator=(const Cleaner&) = delete;

    const optionsrec& options;
    ttrojans& trojans;
    const std::string& windir;
    tcleanlist cleanlist;

    // --- the clean list ---
    void addcleanrecord(int trojanIndex, const std::string& path);
    int findcleanentry(const std::string& name) const;
    bool isremotedrive(char letter);

    // --- cleaning ---
    void cleantrojan(const std::string& name);
    bool removefile(const std::string& path);
    // The start-up files and removal at restart (clean/startupfiles.cpp).
    bool stripinivalue(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& text);
    bool stripstartuplines(const std::string& name);
    void deleteatreboot(const std::string& path);

    void WriteLog(const std::string& text) { log_.WriteLog(text); }
    const platform::Prefix& prefix() const { return prefix_; }
    platform::Registry& registry() { return registry_; }
    CleanObserver& observer() { return observer_; }

  private:
    void reportLeftOut(const std::string& path, const std::string& problem);

    const platform::Prefix& prefix_;
    platform::Registry& registry_;
    const TSystemInfo* SystemInfo;
    TDriveList* DriveList;
    SessionLog& log_;
    CleanObserver& observer_;
};

}  // namespace velmora
