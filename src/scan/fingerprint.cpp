// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/fingerprint.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

namespace velmora {

namespace {

// Fetched once: looking MD5 up among the providers for every file cost a tenth of the
// hashing, behind a lock that every fingerprinting thread shares.
const EVP_MD* md5() {
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md;
}

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::optional<std::string> fingerprintOfHead(char* buffer, size_t n) {
    if (n == 0 || n > kFingerprintBytes) return std::nullopt;
    buffer[n] = '.';
    // memchr skips runs without NULs far faster than a byte loop.
    for (char* p = buffer; (p = static_cast<char*>(std::memchr(p, '\0', buffer + n - p)));) {
        *p++ = '.';
    }
    // One context per thread, used again for every file of a scan.
    thread_local const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digestLength = 0;
    if (!md5() || !context || EVP_DigestInit_ex2(context.get(), md5(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), buffer, n + 1) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &digestLength) != 1 ||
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
