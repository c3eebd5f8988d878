// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/options.h"

#include <algorithm>
#include <optional>

#include "platform/limits.h"
#include "registry/registry.h"
#include "settings/strtoint.h"

namespace velmora {

using platform::Registry;
using platform::RegRoot;
using platform::RegStatus;
using platform::RegValue;

namespace {

// Wraps one key under CurrentUser, where every setting is kept as text, numbers and booleans
// included.
class OptionsKey {
  public:
    OptionsKey(Registry& registry, const char* key) : registry_(registry), key_(key) {}

    // A value stored with another type than text counts as missing.
    std::optional<std::string> text(const char* name) {
        auto value = registry_.readValue(RegRoot::CurrentUser, key_, name);
        if (!value || value->type != platform::kRegSz) return std::nullopt;
        return value->asText();
    }
    std::string string(const char* name, const std::string& fallback) {
        return text(name).value_or(fallback);
    }
    // A missing value, or text that strToInt cannot turn into a number, gives the fallback.
    int32_t integer(const char* name, int32_t fallback) {
        auto value = text(name);
        if (!value) return fallback;
        return strToInt(*value).value_or(fallback);
    }
    // The fallback becomes 1 or 0, and any nonzero number reads as true: "2" is true, "0" is
    // false, and unparsable text gives the fallback.
    bool boolean(const char* name, bool fallback) { return integer(name, fallback) != 0; }

    // True only when the registry reports Ok.
    bool write(const std::string& name, const std::string& value) {
        return registry_.setValue(RegRoot::CurrentUser, key_, RegValue::text(name, value)) ==
               RegStatus::Ok;
    }
    bool write(const std::string& name, bool value) {
        // Stored as "1" or "0", which boolean() reads back.
        return write(name, std::string(value ? "1" : "0"));
    }
    bool write(const std::string& name, int32_t value) {
        return write(name, std::to_string(value));
    }

  private:
    Registry& registry_;
    const char* key_;
};

// No separator is added, so localpath "/home/x/" gives "/home/x/logfile.txt".
std::string defaultLogFile(const std::string& localpath) {
    return localpath + "logfile.txt";
}

}  // namespace

logoptionsrec LoadLogOptions(Registry& registry, const std::string& localpath) {
    OptionsKey key(registry, kOptionsKey);
    logoptionsrec log;
    log.log = key.boolean("log", true);
    log.filename = key.string("filename", defaultLogFile(localpath));
    log.restrict = key.boolean("restrict", true);
    log.restrictk = key.integer("K", 100);
    return log;
}

void LoadOptions(Registry& registry, const std::string& localpath, optionsrec& options) {
    // The result of createKey is not checked; values that cannot be read take their defaults
    // below.
    registry.createKey(RegRoot::CurrentUser, kOptionsKey);
    OptionsKey key(registry, kOptionsKey);
    options.splash = key.boolean("splash", true);
    options.ombrixstartup = key.boolean("ombrixstartup", false);
    options.floppychk = key.boolean("floppychk", false);
    options.updatechk = key.boolean("updatechk", false);

    options.ignore.clear();
    // The stored count is capped at kMaxIgnoreEntries. A negative count reads no entries, and an
    // entry that is missing reads as empty text.
    const int32_t ignorecount = std::min(key.integer("ignorecount", 0), kMaxIgnoreEntries);
    for (int32_t i = 0; i < ignorecount; ++i) {
        options.ignore.push_back(key.string(("ignore" + std::to_string(i)).c_str(), ""));
    }

    options.autoscan = key.boolean("autoscan", false);
    options.scanzips = key.boolean("scanzips", false);
    options.scanstealth = key.boolean("scanstealth", false);
    options.backup = key.boolean("backup", false);
    options.autoclean = key.boolean("autoclean", false);
    options.askclean = key.boolean("askclean", true);
    options.undodays = key.integer("undodays", 30);
    // A missing or unparsable value gives 8 before the clamp, and any value ends up between 1 and
    // kMaxFingerprintWorkers.
    options.fingerprintworkers =
        std::clamp(key.integer("fingerprintworkers", 8), 1, kMaxFingerprintWorkers);
    options.guardfolders = key.string("guardfolders", "");
    options.logoptions = LoadLogOptions(registry, localpath);

    proxyrec& proxy = options.proxy;
    proxy.proxyaddress = key.string("proxyaddress", "");
    proxy.proxyport = key.string("proxyport", "8080");
    // The choice stored decides; options that never stored one (set by hand) use the
    // address they give.
    proxy.useproxy = key.boolean("UseProxy", !proxy.proxyaddress.empty());
    proxy.usedefault = key.boolean("UseDefault", false);
    options.updatemirrors = key.string("updatemirrors", kDefaultUpdateMirror);

    // ProxyServer is split at its first colon: "a:8080" gives address "a" and port "8080". Text
    // with no colon becomes the port in full, with an empty address.
    OptionsKey internet(registry, kInternetSettingsKey);
    const std::string server = internet.string("ProxyServer", "");
    const size_t colon = server.find(':');
    proxy.defaultaddress = colon == std::string::npos ? "" : server.substr(0, colon);
    proxy.defaultport = colon == std::string::npos ? server : server.substr(colon + 1);
}

// Saving stops at the first write that fails and returns false, and the values written before it
// stay written. localpath is not used.
bool SaveOptions(Registry& registry, const std::string& /*localpath*/, const optionsrec& options) {
    if (registry.createKey(RegRoot::CurrentUser, kOptionsKey) != RegStatus::Ok) return false;
    OptionsKey key(registry, kOptionsKey);
    if (!key.write("splash", options.splash) || !key.write("ombrixstartup", options.ombrixstartup))
        return false;

    // The guard starts with the desktop session (desktop/sessionstart.h), not with Windows: a
    // Run value older versions wrote named a program that never existed, and goes.
    registry.deleteValue(RegRoot::LocalMachine, kRunKey, "ombrix");  // absent is fine

    if (!key.write("floppychk", options.floppychk) || !key.write("updatechk", options.updatechk))
        return false;

    // The entries are deleted by the count stored by the last save, not by the new list's size, so
    // a shorter list leaves no stale ignoreN values behind. This count is read uncapped.
    const int32_t stored = key.integer("ignorecount", 0);
    for (int32_t i = 0; i < stored; ++i) {
        registry.deleteValue(RegRoot::CurrentUser, kOptionsKey, "ignore" + std::to_string(i));
    }
    // The count is written before the entries it covers.
    if (!key.write("ignorecount", static_cast<int32_t>(options.ignore.size()))) return false;
    for (size_t i = 0; i < options.ignore.size(); ++i) {
        if (!key.write("ignore" + std::to_string(i), options.ignore[i])) return false;
    }

    const logoptionsrec& log = options.logoptions;
    const proxyrec& proxy = options.proxy;
    // && stops at the first write that fails, and every write after it is skipped.
    return key.write("autoscan", options.autoscan) && key.write("scanzips", options.scanzips) &&
           key.write("scanstealth", options.scanstealth) && key.write("backup", options.backup) &&
           key.write("autoclean", options.autoclean) && key.write("askclean", options.askclean) &&
           key.write("log", log.log) && key.write("filename", log.filename) &&
           key.write("restrict", log.restrict) && key.write("K", log.restrictk) &&
           key.write("UseProxy", proxy.useproxy) && key.write("UseDefault", proxy.usedefault) &&
           key.write("proxyaddress", proxy.proxyaddress) &&
           key.write("proxyport", proxy.proxyport) &&
           key.write("updatemirrors", options.updatemirrors);
}

}  // namespace velmora
