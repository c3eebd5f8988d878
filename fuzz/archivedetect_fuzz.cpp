// SPDX-License-Identifier: GPL-3.0-or-later
// Archive detection by content: any file gives a kind or None without reading out of bounds,
// and a kind only with the mark that stands for it at the start of the file.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "scan/archivekit.h"

namespace {

// The folder is made once per process, on the first call, and every later run reuses it; a failed
// mkdtemp aborts because no input could be written without it.
const std::filesystem::path& workFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "archivefuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every run writes to the same file, and O_TRUNC drops what a longer earlier input left
    // behind.
    const std::string file = (workFolder() / "input.bin").string();
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; a zero or
    // negative count aborts rather than looping forever. An empty input writes nothing.
    for (size_t done = 0; done < size;) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    using velmora::ArchiveKind;
    const ArchiveKind kind = velmora::detectArchive(fd);
    // Any kind other than None must have a non-empty name.
    if (kind != ArchiveKind::None && velmora::archiveKindName(kind).empty()) std::abort();
    const std::string_view head(reinterpret_cast<const char*>(data), size);
    // The self-extracting kinds are checked only for an executable's MZ or ELF mark at the start
    // of the file, not for an archive mark.
    const bool program = head.starts_with("MZ") || head.starts_with(
                                                       "\x7F"
                                                       "ELF");
    bool fits = true;
    switch (kind) {
        case ArchiveKind::Zip:
            fits = head.starts_with("PK\x03\x04") || head.starts_with("PK\x05\x06");
            break;
        case ArchiveKind::Rar:
            fits = head.starts_with("Rar!\x1A\x07");
            break;
        case ArchiveKind::Arj:
            fits = head.starts_with("\x60\xEA");
            break;
        case ArchiveKind::Ace:
            // Ace's mark starts at offset 7, not 0. The min keeps substr from throwing on files
            // shorter than 7 bytes. For example, a 10-byte file gives only 3 bytes from offset 7,
            // which cannot equal the 7-byte mark.
            fits = head.substr(std::min<size_t>(7, size), 7) == "**ACE**";
            break;
        case ArchiveKind::ZipSfx:
        case ArchiveKind::RarSfx:
        case ArchiveKind::ArjSfx:
            fits = program;
            break;
        // None needs no mark, so fits stays true.
        case ArchiveKind::None:
            break;
    }
    // Reaching here means the detector named a kind whose mark is not at the start of the file.
    if (!fits) std::abort();
    ::close(fd);
    return 0;
}
