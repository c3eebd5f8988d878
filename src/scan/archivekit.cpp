// SPDX-License-Identifier: GPL-3.0-or-later
// The kit's shared parts: member patterns, member names in the extraction folder and
// the choice of extractor.

#include "scan/archivekit.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace velmora {

namespace {

// Folds only A-Z; every other byte, each byte of a UTF-8 sequence included, must match exactly.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Trace of "a*c" against "abbc": 'a' matches, and '*' records star 1 and resume 1. 'c' fails on
// each 'b', and each failure restarts just after the star one name byte later. Then 'c' matches
// the last byte and p ends at 3, the pattern's size. An empty name matches only a pattern made of
// stars.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
    // Iterative match with one back-track point: the last "*" seen.
    size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || lowerAscii(pattern[p]) == lowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // Lets the last star swallow one more name byte and retries the rest of the pattern
            // after it.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool matchesPattern(std::string_view pattern, std::string_view name) {
    // Example: "readme.*" fails here against "readme", and then the dotless name is matched
    // against "readme".
    if (wildcardMatch(pattern, name)) return true;
    // As on Windows, "name.*" also takes a name without any extension.
    return pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
           wildcardMatch(pattern.substr(0, pattern.size() - 2), name);
}

// An empty list matches no name.
bool matchesPatterns(const std::vector<std::string>& patterns, std::string_view name) {
    for (const std::string& pattern : patterns) {
        if (matchesPattern(pattern, name)) return true;
    }
    return false;
}

std::string flattenMemberName(std::string_view memberName) {
    // Both separators count, so "dir\a.exe" and "dir/a.exe" both give "a.exe"; a name ending in a
    // separator leaves nothing and gives empty.
    const size_t slash = memberName.find_last_of("/\\");
    std::string_view name =
        slash == std::string_view::npos ? memberName : memberName.substr(slash + 1);
    // Everything from the first NUL on is dropped.
    if (name.find('\0') != std::string_view::npos) name = name.substr(0, name.find('\0'));
    if (name.empty() || name == "." || name == "..") return {};
    // Keeping the tail rather than the head preserves the extension.
    if (name.size() > kMaxMemberName) name = name.substr(name.size() - kMaxMemberName);
    return std::string(name);
}

namespace {

// "stem~r<16 hex digits>.ext": a free name in a fresh folder at the first or second draw.
MemberFile createRandomVariant(int folderFd, const std::string& stem,
                               const std::string& extension) {
    // One generator per thread, seeded once, so threads share no state.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char digits[17];
    for (int draw = 0; draw < 64; ++draw) {
        // Sixteen hex digits of a 64-bit draw plus the terminating NUL fill the 17 bytes.
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
        const std::string candidate = stem + "~r" + digits + extension;
        platform::UniqueFd fd(::openat(folderFd, candidate.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.valid()) return {std::move(fd), candidate};
        // Any failure other than a taken name ends the search; 64 taken names also end it, with an
        // invalid fd.
        if (errno != EEXIST) break;
    }
    return {};
}

}  // namespace

MemberFile createMemberFile(int folderFd, const std::string& name) {
    const size_t dot = name.rfind('.');
    // A dot at position 0 is no extension: ".profile" keeps its whole name as the stem.
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    for (int variant = 1; variant <= kMaxNameVariants; ++variant) {
        const std::string candidate =
            variant == 1 ? name : stem + "~" + std::to_string(variant) + extension;
        platform::UniqueFd fd(::openat(folderFd, candidate.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.valid()) return {std::move(fd), candidate};
        // Only a taken name moves on to the next variant; any other failure gives an invalid fd at
        // once.
        if (errno != EEXIST) return {};
    }
    return createRandomVariant(folderFd, stem, extension);
}

// Plain and self-extracting kinds share one extractor. None falls out of the switch to nullptr.
std::unique_ptr<ArchiveExtractor> makeExtractor(ArchiveKind kind) {
    switch (kind) {
        case ArchiveKind::Zip:
        case ArchiveKind::ZipSfx:
            return makeLibarchiveExtractor(false);
        case ArchiveKind::Rar:
        case ArchiveKind::RarSfx:
            return makeLibarchiveExtractor(true);
        case ArchiveKind::Arj:
        case ArchiveKind::ArjSfx:
            return makeProgramExtractor(false);
        case ArchiveKind::Ace:
            return makeProgramExtractor(true);
        case ArchiveKind::None:
            break;
    }
    return nullptr;
}

}  // namespace velmora
