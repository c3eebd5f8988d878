// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/fingerprint.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace velmora {

std::optional<std::string> fingerprintOfHead(char* buffer, size_t n) {
    if (n == 0 || n > kFingerprintBytes) return std::nullopt;
    buffer[n] = '.';
    // memchr skips runs without NULs far faster than a byte loop.
    for (char* p = buffer; (p = static_cast<char*>(std::memchr(p, '\0', buffer + n - p)));) {
        *p++ = '.';
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digestLength = 0;
    if (EVP_Digest(buffer, n + 1, digest.data(), &digestLength, EVP_md5(), nullptr) != 1 ||
        digestLength != 16) {
        return std::nullopt;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(kFingerprintLength, '0');
    for (unsigned i = 0; i < 16; ++i) {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 15];
    }
    return text;
}

std::optional<std::string> fingerprintOfFd(int fd) {
    std::array<char, kFingerprintBytes + 1> buffer;  // fingerprintOfHead ends the text
    // One read, as the head of a regular file comes whole; a second call per file would
    // only find the end.
    ssize_t n;
    do {
        n = ::read(fd, buffer.data(), kFingerprintBytes);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return std::nullopt;
    return fingerprintOfHead(buffer.data(), static_cast<size_t>(n));
}

}  // namespace velmora
