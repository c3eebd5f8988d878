// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The options dialog without its widgets: what each control holds, whether it is enabled,
// and the dialog's rules. The Qt dialog only mirrors this model.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/options.h"

namespace velmora {

namespace platform {
class Prefix;
class Registry;
}  // namespace platform

inline constexpr int kRestrictkMin = 100;
inline constexpr int kRestrictkMax = 1000;
inline constexpr int kRestrictkStep = 100;

inline constexpr const char* kSillyIgnore = "I think that would be rather silly, don't you?";
inline constexpr const char* kResetCaption = "Reset Saved Window Positions and Sizes";
inline constexpr const char* kResetWarning =
    "This action cannot cause any harm however it will take effect immediately, are you sure "
    "you want to do this?";

// The saved window placements the reset deletes, below HKEY_CURRENT_USER.
inline constexpr const char* kPlacementKeys[] = {
    "\\Software\\Kestrova Development\\Velmora\\readme",
    "\\Software\\Kestrova Development\\Velmora\\scandlg",
    "\\Software\\Kestrova Development\\Velmora\\ombrixf",
    "\\Software\\Kestrova Development\\Velmora\\tlist",
    "\\Software\\Kestrova Development\\Velmora\\velmoraform",
};

// What an ignore-list editor does with the text of its edit field on OK.
struct IgnoreCheck {
    enum Verdict {
        Accept,  // add or replace as typed
        Silly,   // "*" or "*.*": show kSillyIgnore, change nothing
        Hides,   // ask first: the entry hides a scanned file type, a folder or a drive
    } verdict = Accept;
    std::string warning;  // the question for Hides
};

// How the file filter would treat `entry`: refused wildcards, and entries that hide every
// file of an extension in `extensionlist`, every file of a folder or of a whole drive.
IgnoreCheck checkIgnoreEntry(const std::string& entry,
                             const std::vector<std::string>& extensionlist);

// The value of the size spin edit for a typed text: a text that is no number counts as the
// lowest value, and numbers are brought into range.
int restrictkValue(std::string_view text);
int clampRestrictk(int value);

// Deletes the saved window placements with everything below them; a key that is not there
// is passed over. Returns the keys that exist but could not be deleted.
std::vector<std::string> resetSavedPlacements(platform::Registry& registry);

// The Windows path of a file chosen on the host, or nullopt when no drive of the prefix
// reaches it; `message` then says so.
std::optional<std::string> chosenWindowsPath(const platform::Prefix& prefix,
                                             const std::filesystem::path& host,
                                             std::string* message = nullptr);

struct OptionsDlgModel {
    // General
    bool showsplash = false;
    bool floppychk = false;
    bool ombrixstart = false;
    // Scanning
    std::vector<std::string> ignorelist;
    int itemindex = -1;  // the selected line of ignorelist, -1 for none
    bool scanzips = false;
    bool scanstealth = false;
    // Cleaning
    bool backup = false;
    bool autoclean = false;
    bool askclean = true;
    // Logging
    bool logto = false;
    std::string logfileedit;
    bool logfileeditEnabled = false;
    bool fileopenbtnEnabled = false;
    bool restrict = false;
    int restrictk = kRestrictkMin;
    bool restrictkEnabled = false;
    // Update
    bool updatechk = false;
    bool useproxy = false;
    bool usedefaultproxy = false;
    bool usedefaultproxyEnabled = false;
    std::string proxyserver;
    std::string proxyport;
    bool proxyserverEnabled = true;
    bool proxyportEnabled = true;
    // The updater's mirrors, as the options hold them: URLs separated by ";".
    std::string updatemirrors;
    // The system's proxy, for "Use default proxy".
    std::string defaultaddress;
    std::string defaultport;

    // Opening: the controls from the record, in the dialog's order; a box ticked here runs
    // its enabling rule as a click would.
    void FormCreate(const optionsrec& options);

    // The enabling rules; each runs after its box changed.
    void logtoClick();
    void restrictClick();
    void useproxyClick();
    void usedefaultproxyClick();

    // OK: every control back into the record, in the dialog's order. `autoscan`, `quiet`
    // and the system's proxy stay as they are.
    void okbtnClick(optionsrec& options) const;

    // The ignore list's buttons.
    bool canEdit() const;
    void addIgnore(const std::string& text);
    void replaceSelected(const std::string& text);
    void rembtnClick();
};

}  // namespace velmora
