// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The digest of a whole file, read in blocks: what the signature and the published SHA-256 of
// a downloaded database are checked against.

#include <openssl/types.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace velmora {

// The digest of `file` under `md`; nullopt when the file cannot be read.
std::optional<std::vector<unsigned char>> hashFile(const std::filesystem::path& file,
                                                   const EVP_MD* md);

}  // namespace velmora
