// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The archive-extraction kit: tells which archives the scanner looks inside, and unpacks the
// members of ZIP and RAR archives (through libarchive) and of ARJ and ACE archives (through
// Debian's arj and unace programs) into an extraction folder.
//
// Every member lands directly in the extraction folder under the last component of its
// name: no member can name a place outside it. Only the head of a member is kept, as much
// as a Fingerprint reads, so an archive that inflates to gigabytes costs a few kilobytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/limits.h"
#include "scan/fingerprint.h"

namespace velmora {

// --- hard limits of archive scanning ---
// Bytes kept of each member unpacked by libarchive: what a Fingerprint reads.
inline constexpr size_t kMemberHeadBytes = kFingerprintBytes;
// The other limits of archive scanning are in platform/limits.h.

// The passwords tried, each once, on an encrypted member. "infected" is the one samples of
// malware are usually shared with; the others are its common companions.
inline constexpr std::array<const char*, 6> kArchivePasswords = {
    "infected", "virus", "malware", "password", "trojan", "123456",
};

enum class ArchiveKind { None, Zip, ZipSfx, Rar, RarSfx, Arj, ArjSfx, Ace };

// The kind of the archive open as fd, by content: ZIP "PK\3\4" at the start, RAR "Rar!\x1A\7"
// at the start, ARJ a main header (60 EA, size, CRC-checked) at the start, ACE "**ACE**" at
// offset 7. A program (beginning with "MZ", or an ELF file) is a self-extracting ZIP, RAR or
// ARJ when that archive follows it (ZIP: its end record within the last 64 KiB + 22 bytes).
// None for every other file, and for one that cannot be read.
ArchiveKind detectArchive(int fd);

// "ZIP", "RAR", "ARJ", "ACE" (self-extracting ones included); empty for None.
std::string_view archiveKindName(ArchiveKind kind);

// Windows wildcard match, ignoring ASCII case: "*" any run, "?" one character; a pattern
// ending in ".*" also matches a name with no dot ("*.*" matches every name).
bool matchesPattern(std::string_view pattern, std::string_view name);
bool matchesPatterns(const std::vector<std::string>& patterns, std::string_view name);

// The name a member gets in the extraction folder: the last component of its name (after
// the last "/" or "\"), at most 200 bytes (its tail, which keeps the extension). Empty when
// nothing usable is left ("", ".", "..").
std::string flattenMemberName(std::string_view memberName);

// A new member file created exclusively in the folder open as folderFd, never through a
// link: `name`, or when that is taken "stem~2.ext", "stem~3.ext", ... An invalid fd when no
// name could be had.
struct MemberFile {
    platform::UniqueFd fd;
    std::string name;
};
MemberFile createMemberFile(int folderFd, const std::string& name);

// One extractor of the kit. Set the archive, the extraction folder (it exists and is empty)
// and the member patterns; Extract unpacks the members that match and gives their
// number. OnBegin fires before a member is unpacked with its name in the archive,
// OnProgress after it with both values in percent (a member is complete at 100). An
// extractor that runs a program also fires OnProgress(0, 0) while it waits, so that a stop
// request is heard. cancel() ends the running extraction at its next event.
class ArchiveExtractor {
  public:
    virtual ~ArchiveExtractor() = default;

    std::filesystem::path archiveFile;    // host path
    std::filesystem::path extractFolder;  // host path
    std::vector<std::string> patterns;
    std::function<void(const std::string& name)> OnBegin;
    std::function<void(int byFile, int byArchive)> OnProgress;

    virtual long Extract() = 0;
    void cancel() { cancelled_ = true; }
    // Why the last Extract examined only part of the archive (a cap reached, a member that
    // could not be read or named); empty when it examined all of it.
    const std::vector<std::string>& shortfalls() const { return shortfalls_; }
    bool cancelled() const { return cancelled_; }
    // Notes a shortfall once, however many members it costs.
    void fellShort(const std::string& why) {
        for (const std::string& known : shortfalls_) {
            if (known == why) return;
        }
        shortfalls_.push_back(why);
    }
    // Empty when the extractor can work here; otherwise the program it lacks.
    virtual std::string missingProgram() const { return {}; }

  protected:
    void begin(const std::string& name) {
        if (OnBegin) OnBegin(name);
    }
    void progress(int byFile, int byArchive) {
        if (OnProgress) OnProgress(byFile, byArchive);
    }
    bool cancelled_ = false;
    std::vector<std::string> shortfalls_;
};

// The extractor of a kind; nullptr for None.
std::unique_ptr<ArchiveExtractor> makeExtractor(ArchiveKind kind);
std::unique_ptr<ArchiveExtractor> makeLibarchiveExtractor(bool rar);
std::unique_ptr<ArchiveExtractor> makeProgramExtractor(bool ace);

}  // namespace velmora
