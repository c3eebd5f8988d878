// SPDX-License-Identifier: GPL-3.0-or-later
// The archive-type detector: the kind of a file by its content, never by its name.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "scan/archivekit.h"

namespace velmora {

namespace {

constexpr std::string_view kZipLocal("PK\x03\x04", 4);
constexpr std::string_view kZipEnd("PK\x05\x06", 4);
constexpr std::string_view kRarMark("Rar!\x1A\x07", 6);
constexpr std::string_view kAceMark("**ACE**");
// The ACE mark is looked for at this offset rather than at the start, so isAce needs a head of at
// least 7 + 7 = 14 bytes.
constexpr size_t kAceMarkOffset = 7;
// The end record of a ZIP: 22 bytes and a comment of up to 65535.
constexpr size_t kZipTailBytes = 22 + 65535;
// Largest ARJ main header size accepted; detectArchive reads 4 + 2600 + 4 = 2608 bytes, which
// holds the mark, size field, header and CRC of the largest such header.
constexpr size_t kArjMaxHeader = 2600;
constexpr unsigned char kArjMainHeaderType = 2;

// Loops over short reads and stops at end of file or on any error, so the result can be shorter
// than count, and empty for an unreadable fd; callers go by its size.
std::string readAt(int fd, uint64_t offset, size_t count) {
    std::string bytes(count, '\0');
    size_t got = 0;
    while (got < count) {
        const ssize_t n =
            ::pread(fd, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// Table-driven CRC, one lookup per byte; the table is built on the first call and reused by every
// later one.
uint32_t crc32(std::string_view bytes) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Little-endian value of `width` bytes starting at `at`: bytes 34 12 with width 2 give 0x1234. The
// caller keeps at + width within bytes.
uint32_t le(std::string_view bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// An ARJ main header at `at`: the mark 60 EA, its size, the header of type 2 and a CRC-32
// that matches. The check keeps files that merely begin with 60 EA out.
bool isArjMainHeader(std::string_view bytes, size_t at) {
    // Four bytes must be present before the size can be read: two mark bytes and two size bytes.
    if (at + 4 > bytes.size() || static_cast<unsigned char>(bytes[at]) != 0x60 ||
        static_cast<unsigned char>(bytes[at + 1]) != 0xEA) {
        return false;
    }
    const size_t size = le(bytes, at + 2, 2);
    // A size of at least 30 makes header[6] below readable. The bound also requires the 4 CRC
    // bytes after the header, so a 30-byte header at 0 needs 38 bytes.
    if (size < 30 || size > kArjMaxHeader || at + 4 + size + 4 > bytes.size()) return false;
    const std::string_view header = bytes.substr(at + 4, size);
    if (static_cast<unsigned char>(header[6]) != kArjMainHeaderType) return false;
    // The CRC covers the header bytes only, not the mark or the size field.
    return crc32(header) == le(bytes, at + 4 + size, 4);
}

bool isAce(std::string_view head) {
    return head.size() >= kAceMarkOffset + kAceMark.size() &&
           head.substr(kAceMarkOffset, kAceMark.size()) == kAceMark;
}

// Every 0x60 byte in the window is tried as a header start, so a header anywhere in a program's
// head is found.
bool hasArjHeader(std::string_view bytes) {
    for (size_t at = bytes.find('\x60'); at != std::string_view::npos;
         at = bytes.find('\x60', at + 1)) {
        if (isArjMainHeader(bytes, at)) return true;
    }
    return false;
}

ArchiveKind detectSfx(int fd, std::string_view head, uint64_t size) {
    // RAR is tried first, then ZIP, then ARJ, and the RAR mark counts anywhere in the head window.
    if (head.find(kRarMark) != std::string_view::npos) return ArchiveKind::RarSfx;
    // Only the last 22 + 65535 bytes are read; a smaller file is read whole (a 1000-byte file
    // gives tailStart 0).
    const uint64_t tailStart = size > kZipTailBytes ? size - kZipTailBytes : 0;
    const std::string tail = readAt(fd, tailStart, static_cast<size_t>(size - tailStart));
    if (tail.find(kZipEnd) != std::string::npos) return ArchiveKind::ZipSfx;
    if (hasArjHeader(head)) return ArchiveKind::ArjSfx;
    return ArchiveKind::None;
}

}  // namespace

ArchiveKind detectArchive(int fd) {
    struct stat st {};
    // A bad fd, a failed fstat, and pipes, devices or directories all give None without any read.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return ArchiveKind::None;
    // A file shorter than 64 bytes gives a shorter head, and each starts_with test below then
    // simply fails.
    const std::string start = readAt(fd, 0, 64);
    const std::string_view head(start);
    if (head.starts_with(kZipLocal) || head.starts_with(kZipEnd)) return ArchiveKind::Zip;
    if (head.starts_with(kRarMark)) return ArchiveKind::Rar;
    if (isAce(head)) return ArchiveKind::Ace;
    if (head.starts_with("MZ") || head.starts_with("\x7F"
                                                   "ELF")) {
        // The window never exceeds the file size, so a small program is read once in full.
        const size_t window = static_cast<size_t>(std::min<uint64_t>(kSfxSearchBytes, st.st_size));
        return detectSfx(fd, readAt(fd, 0, window), static_cast<uint64_t>(st.st_size));
    }
    if (head.starts_with("\x60\xEA")) {
        // A file shorter than this fails the bounds checks in isArjMainHeader instead of being
        // read past its end.
        const std::string header = readAt(fd, 0, 4 + kArjMaxHeader + 4);
        if (isArjMainHeader(header, 0)) return ArchiveKind::Arj;
    }
    return ArchiveKind::None;
}

// Each self-extracting kind shares the name of its plain archive kind.
std::string_view archiveKindName(ArchiveKind kind) {
    switch (kind) {
        case ArchiveKind::Zip:
        case ArchiveKind::ZipSfx:
            return "ZIP";
        case ArchiveKind::Rar:
        case ArchiveKind::RarSfx:
            return "RAR";
        case ArchiveKind::Arj:
        case ArchiveKind::ArjSfx:
            return "ARJ";
        case ArchiveKind::Ace:
            return "ACE";
        case ArchiveKind::None:
            break;
    }
    return {};
}

}  // namespace velmora
