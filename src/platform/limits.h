// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every hard limit of Velmora in one place, each with why it is there. The lowest layer, so
// that every part can include it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmora {

// --- the trojan table and the clean list: they grow up to these and refuse past them ---
// Trojans in the table: what the database format promises its readers.
inline constexpr size_t kMaxTrojans = 501;
// Fingerprint slots of one trojan: as many as a trojan record can hold.
inline constexpr size_t kMaxFingerprints = 501;
// Cleaning instructions of one trojan, and of one clean-list entry.
inline constexpr size_t kMaxCleaners = 501;
// Entries of the clean list: one per trojan found, so no more than the table holds.
inline constexpr size_t kMaxCleanEntries = 501;

// --- settings ---
// Ignore entries read: a count in the millions is damage, not a list anyone keeps; it would
// cost a registry read per entry and the memory for all of them.
inline constexpr int32_t kMaxIgnoreEntries = 10000;

// --- walks and processes ---
// Folder levels of a walk that keep their folder open: bounds the open descriptors of a deep
// tree, while shallower levels hold their remaining entries instead.
inline constexpr size_t kFolderStackOpenLevels = 64;
// Files a pooled walk may have handed to each fingerprint worker and not yet taken back:
// enough that a slow file does not stall the others, few enough that the found list lags
// the walk by no more than a moment.
inline constexpr size_t kFingerprintJobsPerWorker = 16;
// The most fingerprint workers the options may ask for.
inline constexpr int kMaxFingerprintWorkers = 64;
// Reads of file heads a pooled walk keeps in flight however few processors there are: a
// disk answers many small reads at once far faster than one at a time, and a thread that
// waits for the disk costs only its stack.
inline constexpr unsigned kScanReadsInFlight = 32;
// Processes kept from one snapshot of the process list, as the system's own list does.
inline constexpr int kMaxProcessEntries = 1024;

// --- archives ---
// Entries read from one archive: a damaged archive can't keep the reader in a loop.
inline constexpr long kMaxArchiveEntries = 100000;
// How far into a program ("MZ") the detector looks for an archive appended to it.
inline constexpr size_t kSfxSearchBytes = 512 * 1024;
// Characters kept of a member's name in the extraction folder: longer names may not fit.
inline constexpr size_t kMaxMemberName = 200;
// Numbered variants tried when a member's name is taken in the extraction folder; past
// them a member gets a variant with a random number, so that names never run out.
inline constexpr int kMaxNameVariants = 100;
// The arj and unace programs: wall time of one run, and the size of any file they write
// (a bigger member ends that run; what was written so far is still looked up).
inline constexpr int kProgramSeconds = 60;
inline constexpr uint64_t kProgramFileLimit = 64ull * 1024 * 1024;
// What one run of an extraction program may write in all before it is stopped: a small
// archive of many large members would otherwise fill the disk.
inline constexpr uint64_t kProgramOutputLimit = 256ull * 1024 * 1024;
// Draws of an extraction folder name before giving up: far more than the 999 names there are.
inline constexpr int kTempNameDraws = 10000;
// Removal of an extraction folder: attempts, and the wait between two of them, for a member
// held open elsewhere.
inline constexpr int kTempFolderRemovals = 5;
inline constexpr unsigned kTempFolderRetryMs = 100;
// A registry change made through the prefix's running Wine: wall time of one reg.exe run
// (a first start of Wine in a prefix takes tens of seconds), what it may print, and the size
// of one export read back (the largest branch a clean reads whole is far below it).
inline constexpr int kWineProgramSeconds = 120;
inline constexpr size_t kWineProgramOutputLimit = 1024 * 1024;
inline constexpr uint64_t kRegExportLimit = 64ull * 1024 * 1024;
// The wait for a running Wine to write the registry changes of a clean or restore into its
// files: its server writes them every 30 seconds, and a change it has not written is lost
// when it is killed. A margin for a busy machine; past it the changes count as not written.
inline constexpr int kWineRegistryWriteSeconds = 45;

// --- the trojan database ---
namespace limits {

// --- the guard's system mode ---
// Verdicts kept by (device, inode, change time, size): about 80 bytes each, so the cache
// stays near 8 MiB; past it the cache starts again empty.
inline constexpr size_t kMaxGuardVerdicts = 100'000;
// How long an open may wait for its check before it is let through: long enough for a
// fingerprint's 10 KiB on a slow network share, short enough that a hung one cannot freeze
// the programs that open its files.
inline constexpr unsigned kGuardCheckBoundMs = 2000;

// Registry keys that every Windows needs, below the root of the registry file that holds
// them (HKLM and HKCU alike; HKEY_CLASSES_ROOT is Software\Classes). The trojan database has
// no checksum: one damaged byte can shorten a cleaner's key to one of these, and removing it
// would wipe start-up entries, file associations or the whole hive. A cleaner that removes
// one of these keys, or an ancestor of one, is refused when the database is loaded.
inline constexpr std::array<std::string_view, 32> kProtectedRegistryKeys = {
    "Software\\Microsoft",
    "Software\\Microsoft\\Windows",
    "Software\\Microsoft\\Windows\\CurrentVersion",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Policies",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows",
    "Software\\Classes\\exefile\\shell\\open\\command",
    "Software\\Classes\\comfile\\shell\\open\\command",
    "Software\\Classes\\batfile\\shell\\open\\command",
    "Software\\Classes\\piffile\\shell\\open\\command",
    "Software\\Classes\\txtfile\\shell\\open\\command",
    "Software\\Classes\\.exe",
    "Software\\Classes\\.com",
    "Software\\Classes\\.bat",
    "Software\\Classes\\.pif",
    "Software\\Classes\\.txt",
    "Software\\Classes\\CLSID",
    "Software\\Classes\\Interface",
    "Software\\Classes\\TypeLib",
    "Software\\Wine",
    "System\\CurrentControlSet\\Control\\Session Manager",
    "System\\CurrentControlSet\\Services",
    "System\\CurrentControlSet\\Hardware Profiles\\Current",
    "System\\CurrentControlSet\\Enum",
    "Control Panel\\Desktop",
    "Environment",
};

}  // namespace limits

}  // namespace velmora
