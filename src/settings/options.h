// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's options, kept as string values under the current user's options key.

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

namespace platform {
class Registry;
}

struct logoptionsrec {
    bool log = false;
    std::string filename;
    bool restrict = false;
    int32_t restrictk = 0;
};

struct proxyrec {
    bool useproxy = false;
    bool usedefault = false;
    std::string defaultaddress;  // read from the system's setting at every load, never stored
    std::string defaultport;
    std::string proxyaddress;
    std::string proxyport;
};

// All off and empty until LoadOptions fills it.
struct optionsrec {
    bool splash = false;
    bool floppychk = false;
    bool updatechk = false;
    // Where velmora-update looks for a new database: URLs separated by ";", tried in order.
    std::string updatemirrors;
    bool ombrixstartup = false;
    std::vector<std::string> ignore;
    bool autoscan = false;
    bool scanzips = false;
    bool scanstealth = false;
    bool quiet = false;  // set only by the command line, never stored
    bool backup = false;
    bool autoclean = false;
    // Clean Selected and Clean All in the windows show what they will change first.
    bool askclean = true;
    // Days an undo record is kept; 0 or less keeps them all.
    int32_t undodays = 30;
    // The most threads that fingerprint files beside a walk; 1 fingerprints on the walk's
    // own thread. Read but never written: a value set by hand stays as it is.
    int32_t fingerprintworkers = 8;
    // The host folders the guard watches, ';'-separated; empty: the drives but Z: and the
    // download folder. Read but never written, as fingerprintworkers.
    std::string guardfolders;
    logoptionsrec logoptions;
    proxyrec proxy;
};

// The project's own mirror of the signed database, the default of `updatemirrors`.
inline constexpr const char* kDefaultUpdateMirror = "https://velmora.example.org/mirror/";

inline constexpr const char* kVelmoraKey = "\\Software\\Kestrova Development\\Velmora";
inline constexpr const char* kOptionsKey = "\\Software\\Kestrova Development\\Velmora\\Options";
inline constexpr const char* kRunKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kInternetSettingsKey =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Fills every field but `quiet` from the registry, defaults where values are missing or
// unreadable. `localpath` is the program folder with its trailing backslash.
void LoadOptions(platform::Registry& registry, const std::string& localpath, optionsrec& options);

// Writes the record back. False when a write failed (the values before it are stored).
bool SaveOptions(platform::Registry& registry, const std::string& localpath,
                 const optionsrec& options);

// Only the log settings, for the session's first lines before the options are loaded.
logoptionsrec LoadLogOptions(platform::Registry& registry, const std::string& localpath);

}  // namespace velmora
