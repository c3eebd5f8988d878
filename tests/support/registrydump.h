// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A registry file as text that leaves out what Wine changes on every write (time stamps,
// the order of blocks): each key with its values, one line each, keys sorted.

#include <filesystem>
#include <string>

namespace velmora::test {

// Throws when the file cannot be read or is no registry file.
std::string registryDump(const std::filesystem::path& regFile);

}  // namespace velmora::test
