// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeping a prefix's database current: the signature file of each mirror first, the
// database only when it announces a newer one, and the database put in place only when its
// size, hash, signature, version and a full load all hold.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/installation.h"
#include "update/mirrorfetch.h"
#include "update/trustedkeys.h"

namespace velmora {

inline constexpr const char* kSignatureFile = "velmora.vdb.minisig";
inline constexpr const char* kPreviousDatabaseFile = "velmora.vdb.previous";

// Exit statuses of velmora-update.
enum UpdateStatus { kUpdateOk = 0, kUpdateUnreachable = 1, kUpdateRefused = 2 };

struct UpdateSettings {
    std::filesystem::path programFolder;  // host folder holding velmora.vdb
    std::vector<std::string> mirrors;
    ProxySetting proxy;
    std::vector<TrustedKeyFolder> keyFolders;
    // How the new database is made durable before it is put in place (fsync; tests give one
    // that fails).
    std::function<int(int fd)> flush = ::fsync;
};

enum class UpdateMode { Update, Check, Rollback };

// What the updater tells while it works: the window's caption line and gauge, a terminal's
// progress line.
class UpdateObserver {
  public:
    virtual ~UpdateObserver() = default;
    virtual void stage(const std::string& /*text*/) {}
    virtual void progress(uint64_t /*done*/, uint64_t /*total*/) {}
};

struct UpdateOutcome {
    int status = kUpdateOk;
    std::string sentence;  // the result in one sentence
    bool changed = false;  // the database file was replaced
};

// One run. `log` receives the session log's lines.
UpdateOutcome runUpdate(const UpdateSettings& settings, UpdateMode mode, UpdateObserver& observer,
                        const std::function<void(const std::string&)>& log);

// The mirror list of the options' text: split at ";", blanks dropped, each ending in "/".
std::vector<std::string> splitMirrors(const std::string& text);

// The last check, as the options' Update page shows it; empty texts before the first one.
struct LastCheck {
    std::string time;    // "2026-12-13 12:05"
    std::string result;  // its sentence
};
LastCheck readLastCheck(const std::filesystem::path& programFolder);

}  // namespace velmora
