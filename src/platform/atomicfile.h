// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Replacing a file's content all at once, and locking a file against other Velmora processes.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform {

// Writes `data` to a new file in the same folder, flushes it and renames it over `file`,
// keeping the old file's permission bits. The old content is never half-replaced. When
// `file` is a symbolic link, the link itself is replaced. False on failure (nothing changed).
bool writeFileAtomically(const std::filesystem::path& file, std::string_view data);
// The same for content made a piece at a time: `produce` hands each piece to the sink it is
// given, in order, and returns false (as the sink does when writing fails) to give up, which
// leaves the old file as it was. A large file is then never held whole.
using ChunkSink = std::function<bool(std::string_view)>;
bool writeFileAtomically(const std::filesystem::path& file,
                         const std::function<bool(const ChunkSink&)>& produce);

// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& file);

// An exclusive advisory lock on "<file>.lock" beside `file`, held while the object lives.
class FileLock {
  public:
    explicit FileLock(const std::filesystem::path& file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace velmora::platform
