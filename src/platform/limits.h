#pragma once
// Every hard limit of Velmora in one place, each with why it is there. The lowest layer, so
// that every part can include it.

#include <cstddef>
#include <cstdint>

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
// Processes kept from one snapshot of the process list, as the system's own list does.
inline constexpr int kMaxProcessEntries = 1024;

// --- archives ---
// Entries read from one archive: a damaged archive can't keep the reader in a loop.
inline constexpr long kMaxArchiveEntries = 100000;
// How far into a program ("MZ") the detector looks for an archive appended to it.
inline constexpr size_t kSfxSearchBytes = 512 * 1024;
// Characters kept of a member's name in the extraction folder: longer names may not fit.
inline constexpr size_t kMaxMemberName = 200;
// Variants tried when a member's name is taken in the extraction folder.
inline constexpr int kMaxNameVariants = 1000;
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

}  // namespace velmora
