// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Fingerprint of a file: MD5 over its first 10240 bytes, every NUL replaced by "." and
// one "." appended, as 32 lower-case hexadecimal digits.

#include <cstddef>
#include <optional>
#include <string>

namespace velmora {

inline constexpr size_t kFingerprintBytes = 10240;
inline constexpr size_t kFingerprintLength = 32;

// `buffer` holds `n` bytes read from the file and has room for n + 1 (n <= 10240); its
// bytes are changed in place. nullopt for n = 0 (nothing read: no Fingerprint).
std::optional<std::string> fingerprintOfHead(char* buffer, size_t n);

// Reads the head of an open descriptor with one read call and fingerprints it.
std::optional<std::string> fingerprintOfFd(int fd);

}  // namespace velmora
