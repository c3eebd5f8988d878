// SPDX-License-Identifier: GPL-3.0-or-later
// The ZIP and RAR extractors, on libarchive. ZIP is read with its central directory, so a
// self-extracting ZIP (a program with the archive appended) reads as well; the RAR reader
// finds the archive behind a self-extractor's program by itself.
//
// Members are never handed to libarchive's disk writer: each is written by us, flattened
// to its last name component and opened relative to the extraction folder with
// O_CREAT | O_EXCL | O_NOFOLLOW, which is stricter than the writer's secure-extraction
// flags (no path, no absolute name, no "..", no link is ever followed or made), and only
// its head is kept.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

#include "platform/files.h"
#include "scan/archivekit.h"

namespace velmora {

namespace {

struct ReadArchiveFree {
    void operator()(archive* handle) const { archive_read_free(handle); }
};
using ReadArchive = std::unique_ptr<archive, ReadArchiveFree>;

constexpr size_t kReadBlock = 64 * 1024;

ReadArchive openReader(int fd, bool rar) {
    ReadArchive reader(archive_read_new());
    if (!reader) return nullptr;
    if (rar) {
        archive_read_support_format_rar(reader.get());
        archive_read_support_format_rar5(reader.get());
    } else {
        archive_read_support_format_zip(reader.get());
    }
    archive_read_support_filter_none(reader.get());
    for (const char* password : kArchivePasswords)
        archive_read_add_passphrase(reader.get(), password);
    if (archive_read_open_fd(reader.get(), fd, kReadBlock) != ARCHIVE_OK) return nullptr;
    return reader;
}

// Copies the head of the current entry to fd. False when the entry's data can't be read
// (damaged, or encrypted with none of the passwords).
bool copyHead(archive* reader, int fd) {
    std::array<char, kMemberHeadBytes> buffer{};
    size_t got = 0;
    while (got < buffer.size()) {
        const la_ssize_t n = archive_read_data(reader, buffer.data() + got, buffer.size() - got);
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return platform::writeAll(fd, buffer.data(), got);
}

class LibarchiveExtractor : public ArchiveExtractor {
  public:
    explicit LibarchiveExtractor(bool rar) : rar_(rar) {}

    long Extract() override {
        const platform::UniqueFd input = platform::openHostForRead(archiveFile);
        const platform::UniqueFd folder(
            ::open(extractFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!input.valid() || !folder.valid()) return 0;
        struct stat st {};
        if (::fstat(input.get(), &st) != 0) return 0;
        size_ = st.st_size;
        ReadArchive reader = openReader(input.get(), rar_);
        if (!reader) return 0;
        long unpacked = 0;
        shortfalls_.clear();
        for (long entries = 0; !cancelled_; ++entries) {
            archive_entry* entry = nullptr;
            const int status = archive_read_next_header(reader.get(), &entry);
            if (status == ARCHIVE_EOF) break;
            if (status == ARCHIVE_FATAL) {
                fellShort("the archive is damaged after its first " + std::to_string(entries) +
                          " entries");
                break;
            }
            if (entries == kMaxArchiveEntries) {
                fellShort("it holds more than " + std::to_string(kMaxArchiveEntries) + " entries");
                break;
            }
            if (status < ARCHIVE_WARN) {  // this entry is unreadable, the next may not be
                fellShort("a member could not be read");
                continue;
            }
            if (unpackEntry(reader.get(), entry, folder.get())) {
                ++unpacked;
                progress(100, archivePercent(reader.get()));
            }
        }
        return unpacked;
    }

  private:
    bool unpackEntry(archive* reader, archive_entry* entry, int folderFd) {
        // Links, folders and devices are never made; a hard link has no data of its own.
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry))
            return false;
        const char* path = archive_entry_pathname(entry);
        if (!path) return false;
        const std::string name = flattenMemberName(path);
        if (name.empty() || !matchesPatterns(patterns, name)) return false;
        // An empty member has nothing to look up: no file is made for it.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) == 0) return false;
        begin(path);
        MemberFile member = createMemberFile(folderFd, name);
        if (!member.fd.valid()) {
            fellShort("a member could not be unpacked");
            return false;
        }
        if (copyHead(reader, member.fd.get())) return true;
        // Nothing half-read is looked up.
        ::unlinkat(folderFd, member.name.c_str(), 0);
        fellShort("a member could not be read (damaged or encrypted)");
        return false;
    }

    int archivePercent(archive* reader) const {
        if (size_ <= 0) return 100;
        const int64_t consumed = archive_filter_bytes(reader, -1);
        if (consumed >= size_) return 100;
        return consumed <= 0 ? 0 : static_cast<int>(consumed * 100 / size_);
    }

    bool rar_;
    int64_t size_ = 0;
};

}  // namespace

std::unique_ptr<ArchiveExtractor> makeLibarchiveExtractor(bool rar) {
    return std::make_unique<LibarchiveExtractor>(rar);
}

}  // namespace velmora
