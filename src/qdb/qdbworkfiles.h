// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two working files of an open database: the plain data section ("QDBxxxx.TMP") and the
// plain index section ("QIX" + the data file's name from its fourth character on), both made
// exclusively in the temporary folder and removed again when the database closes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velmora {

class QdbWorkFiles {
  public:
    QdbWorkFiles() = default;
    ~QdbWorkFiles() { remove(); }
    QdbWorkFiles(const QdbWorkFiles&) = delete;
    QdbWorkFiles& operator=(const QdbWorkFiles&) = delete;

    // Creates both files in `folder`; a name that exists is never reused. False when no
    // free name could be created.
    // When the folder cannot hold them (missing, not a folder, full: `reserve` bytes of the
    // data file are set aside up front), both are kept in memory instead and note() says why.
    bool create(const std::filesystem::path& folder, uint64_t reserve = 0);
    // Empty while the files are in the folder; else why they are kept in memory.
    const std::string& note() const { return note_; }
    // Closes and deletes both files (when present).
    void remove();
    // A second reader of the data file `from` holds, through a descriptor of its own; it
    // owns no file, so remove() only closes that descriptor. False when none could be had.
    bool readDataOf(const QdbWorkFiles& from);

    int dataFd() const { return dataFd_; }
    int indexFd() const { return indexFd_; }
    void closeIndex();
    const std::filesystem::path& dataPath() const { return dataPath_; }
    const std::filesystem::path& indexPath() const { return indexPath_; }

    // Reads exactly `length` bytes at `offset` of the data file; false on a short read.
    bool readData(uint64_t offset, void* out, size_t length) const;

  private:
    bool createIn(const std::filesystem::path& folder, uint64_t reserve);
    bool createInMemory();

    std::string note_;
    int dataFd_ = -1;
    int indexFd_ = -1;
    std::filesystem::path dataPath_;
    std::filesystem::path indexPath_;
};

}  // namespace velmora
