// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/testarchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <memory>

namespace velmora::test {

void writeZip(const std::filesystem::path& file, const std::string& member,
              const std::string& content) {
    // The writer is freed however the function leaves, including the early return an ASSERT_ makes
    // on failure.
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                   archive_write_free);
    archive_write_set_format_zip(writer.get());
    // Opening by name creates or truncates `file`.
    ASSERT_EQ(archive_write_open_filename(writer.get(), file.c_str()), ARCHIVE_OK);
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    archive_entry_set_pathname(entry.get(), member.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    // The size goes into the entry header, so it must match the bytes written next.
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(content.size()));
    ASSERT_EQ(archive_write_header(writer.get(), entry.get()), ARCHIVE_OK);
    archive_write_data(writer.get(), content.data(), content.size());
    // Closing finishes the archive; until then the file lacks its central directory and is not a
    // readable ZIP.
    ASSERT_EQ(archive_write_close(writer.get()), ARCHIVE_OK);
}

}  // namespace velmora::test
