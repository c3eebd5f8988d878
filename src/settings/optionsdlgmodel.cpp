// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/optionsdlgmodel.h"

#include <algorithm>

#include "environment/paths.h"
#include "environment/prefix.h"
#include "registry/registry.h"
#include "settings/strtoint.h"

namespace velmora {

namespace {

// Holds the options dialog's state and rules apart from its widgets, plus the checks its editors
// run before changing anything. FormCreate copies an optionsrec into the fields and runs the
// enabling rule of each ticked box, the click handlers keep the Enabled flags in step, and
// okbtnClick copies the fields back. checkIgnoreEntry builds an ignore-list editor's warning from
// hiddenExtension and folderReason, and the list buttons act on ignorelist through itemindex,
// which canEdit bounds-checks. isUpper and isLower test ASCII letters only, so accented letters
// count as neither.
bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}

// The filter compares an entry with the lower-cased path, its extension, name and folder,
// each way round (Program::isignored). These say which of those an entry always catches.
std::string hiddenExtension(const std::string& entry, const std::vector<std::string>& extensions) {
    // Returns the first listed extension that contains the entry or is contained in it, in list
    // order: with ".exe" listed, "exe", "e" and "c:\tools\run.exe" all return ".exe". Empty when
    // none matches. An empty entry would match every extension, which checkIgnoreEntry rules out
    // before calling.
    for (const std::string& extension : extensions) {
        if (extension.find(entry) != std::string::npos ||
            entry.find(extension) != std::string::npos)
            return extension;
    }
    return {};
}

// The longest folder text ("c:\windows\") the entry holds: every file directly in it is
// skipped, since the folder is found inside the entry.
std::string heldFolder(const std::string& entry) {
    std::string longest;
    // Each lower-case letter followed by ":\" starts a candidate, which runs up to the last
    // backslash before an upper-case letter or the end. For "c:\windows\sys" the candidate is
    // "c:\windows\" (end 10, length 11). "C:\windows\" gives none, since its drive letter is upper
    // case.
    for (size_t i = 0; i + 2 < entry.size(); ++i) {
        if (!isLower(entry[i]) || entry[i + 1] != ':' || entry[i + 2] != '\\') continue;
        size_t end = i + 2;
        for (size_t j = i + 3; j < entry.size() && !isUpper(entry[j]); ++j) {
            if (entry[j] == '\\') end = j;
        }
        if (end + 1 - i > longest.size()) longest = entry.substr(i, end + 1 - i);
    }
    return longest;
}

// A piece of path ("\", "c:", "windows\") that folder texts contain: every file below such
// a folder is skipped. Only lower case can match the lower-cased path, and no Windows name
// holds a wildcard.
std::string folderReason(const std::string& entry) {
    const bool pathLike = entry.find_first_of(":\\") != std::string::npos;
    const bool matchable = std::none_of(entry.begin(), entry.end(), isUpper) &&
                           entry.find_first_of("*?\"<>|") == std::string::npos;
    if (pathLike && matchable) {
        if (entry == "\\" || entry == ":" || entry == ":\\") return "any file on any drive";
        if (isLower(entry[0]) && (entry.substr(1) == ":" || entry.substr(1) == ":\\"))
            return std::string("any file on drive ") + static_cast<char>(entry[0] - 'a' + 'A') +
                   ":";
    }
    const std::string folder = heldFolder(entry);
    if (!folder.empty()) return "the files in " + folder;
    // An entry with no ':' or '\', or one holding upper case or a wildcard, gives no folder reason
    // here.
    if (!pathLike || !matchable) return {};
    return "any file in a folder whose path contains \"" + entry + "\"";
}

}  // namespace

IgnoreCheck checkIgnoreEntry(const std::string& entry,
                             const std::vector<std::string>& extensionlist) {
    // Wildcards are tested before the empty check, so "*" gets the Silly verdict while an empty
    // entry is accepted without a warning.
    if (entry == "*" || entry == "*.*") return {IgnoreCheck::Silly, {}};
    if (entry.empty()) return {};
    std::vector<std::string> reasons;
    if (const std::string extension = hiddenExtension(entry, extensionlist); !extension.empty())
        reasons.push_back("files of type \"" + extension + "\"");
    if (const std::string folder = folderReason(entry); !folder.empty()) reasons.push_back(folder);
    // At most two reasons exist, the extension first: "c:\x.exe" with ".exe" listed reads "files
    // of type ".exe", nor the files in c:\".
    if (reasons.empty()) return {};
    std::string what = reasons[0];
    if (reasons.size() > 1) what += ", nor " + reasons[1];
    return {IgnoreCheck::Hides,
            "With \"" + entry + "\" in the list, Velmora never scans " + what + ". Add it anyway?"};
}

int clampRestrictk(int value) {
    return std::clamp(value, kRestrictkMin, kRestrictkMax);
}

int restrictkValue(std::string_view text) {
    // A text that is no number counts as kRestrictkMin: "abc" gives 100, "5000" gives 1000 and
    // "$1F4" gives 500.
    return clampRestrictk(strToInt(std::string(text)).value_or(kRestrictkMin));
}

std::vector<std::string> resetSavedPlacements(platform::Registry& registry) {
    std::vector<std::string> failed;
    for (const char* key : kPlacementKeys) {
        const platform::RegStatus status = registry.deleteKey(platform::RegRoot::CurrentUser, key);
        // A key that is already gone counts as reset, so only other failures are reported.
        if (status != platform::RegStatus::Ok && status != platform::RegStatus::NotFound)
            failed.emplace_back(key);
    }
    return failed;
}

std::optional<std::string> chosenWindowsPath(const platform::Prefix& prefix,
                                             const std::filesystem::path& host,
                                             std::string* message) {
    std::optional<std::string> path = platform::windowsPath(prefix, host);
    // The message is written only on failure and only when a place for it was given; on success it
    // keeps what it held.
    if (!path && message) {
        *message = host.string() + " lies on no drive of the Windows environment " +
                   prefix.root().string() +
                   ", so Velmora cannot name it. Choose a file on one of its drives.";
    }
    return path;
}

void OptionsDlgModel::FormCreate(const optionsrec& options) {
    // A box that is ticked runs its rule as a click would; one left unticked leaves its
    // dependants as the dialog was designed.
    const auto tick = [this](bool& box, bool value, void (OptionsDlgModel::*rule)()) {
        box = value;
        if (value && rule) (this->*rule)();
    };
    showsplash = options.splash;
    ombrixstart = options.ombrixstartup;
    floppychk = options.floppychk;
    updatechk = options.updatechk;
    updatemirrors = options.updatemirrors;
    ignorelist = options.ignore;
    itemindex = -1;
    scanzips = options.scanzips;
    scanstealth = options.scanstealth;
    backup = options.backup;
    autoclean = options.autoclean;
    askclean = options.askclean;
    tick(logto, options.logoptions.log, &OptionsDlgModel::logtoClick);
    logfileedit = options.logoptions.filename;
    tick(restrict, options.logoptions.restrict, &OptionsDlgModel::restrictClick);
    // Clamped into 100..1000, so a stored value out of range shows at the nearest limit.
    restrictk = clampRestrictk(options.logoptions.restrictk);
    defaultaddress = options.proxy.defaultaddress;
    defaultport = options.proxy.defaultport;
    // defaultaddress and defaultport are set above because usedefaultproxyClick copies them into
    // the proxy fields. With useproxy unticked, usedefaultproxy, proxyserver and proxyport keep
    // the model's previous values.
    tick(useproxy, options.proxy.useproxy, &OptionsDlgModel::useproxyClick);
    if (useproxy) {
        tick(usedefaultproxy, options.proxy.usedefault, &OptionsDlgModel::usedefaultproxyClick);
        // The stored address, not the system's that the rule just filled in.
        proxyserver = options.proxy.proxyaddress;
        proxyport = options.proxy.proxyport;
    }
}

void OptionsDlgModel::logtoClick() {
    logfileeditEnabled = logto;
    fileopenbtnEnabled = logto;
}

void OptionsDlgModel::restrictClick() {
    restrictkEnabled = restrict;
}

void OptionsDlgModel::useproxyClick() {
    usedefaultproxyEnabled = useproxy;
    // Reads usedefaultproxy as it is now. When that box is ticked, FormCreate runs
    // usedefaultproxyClick afterwards, which settles these flags.
    proxyserverEnabled = usedefaultproxyEnabled && !usedefaultproxy;
    proxyportEnabled = proxyserverEnabled;
}

void OptionsDlgModel::usedefaultproxyClick() {
    // These flags follow only the default box, not useproxy.
    proxyserverEnabled = !usedefaultproxy;
    proxyportEnabled = !usedefaultproxy;
    if (usedefaultproxy) {
        proxyserver = defaultaddress;
        proxyport = defaultport;
    }
}

void OptionsDlgModel::okbtnClick(optionsrec& options) const {
    options.splash = showsplash;
    options.ombrixstartup = ombrixstart;
    options.floppychk = floppychk;
    options.updatechk = updatechk;
    options.updatemirrors = updatemirrors;
    options.ignore = ignorelist;
    options.scanzips = scanzips;
    options.scanstealth = scanstealth;
    options.backup = backup;
    options.autoclean = autoclean;
    options.askclean = askclean;
    options.logoptions.log = logto;
    options.logoptions.filename = logfileedit;
    options.logoptions.restrict = restrict;
    options.logoptions.restrictk = clampRestrictk(restrictk);
    options.proxy.useproxy = useproxy;
    options.proxy.usedefault = usedefaultproxy;
    options.proxy.proxyaddress = proxyserver;
    options.proxy.proxyport = proxyport;
}

bool OptionsDlgModel::canEdit() const {
    // itemindex must lie inside the list, so -1 or an index left over from a longer list fails.
    return !ignorelist.empty() && itemindex >= 0 && itemindex < static_cast<int>(ignorelist.size());
}

void OptionsDlgModel::addIgnore(const std::string& text) {
    ignorelist.push_back(text);
}

void OptionsDlgModel::replaceSelected(const std::string& text) {
    if (canEdit()) ignorelist[static_cast<size_t>(itemindex)] = text;
}

void OptionsDlgModel::rembtnClick() {
    if (!canEdit()) return;
    ignorelist.erase(ignorelist.begin() + itemindex);
    // The list box keeps no selection once its selected line is gone.
    itemindex = -1;
}

}  // namespace velmora
