// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Archives for tests, written with libarchive.

#include <filesystem>
#include <string>

namespace velmora::test {

// A ZIP archive at `file` of one stored member.
void writeZip(const std::filesystem::path& file, const std::string& member,
              const std::string& content);

}  // namespace velmora::test
