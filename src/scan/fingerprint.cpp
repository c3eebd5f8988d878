#include "scan/fingerprint.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace velmora {

std::optional<std::string> fingerprintOfHead(char* buffer, size_t n) {
    if (n == 0 || n > kFingerprintBytes) return std::nullopt;
    buffer[n] = '\0';
    std::replace(buffer, buffer + n + 1, '\0', '.');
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
    std::array<char, kFingerprintBytes + 1> buffer{};
    ssize_t n = ::read(fd, buffer.data(), kFingerprintBytes);
    if (n <= 0) return std::nullopt;
    return fingerprintOfHead(buffer.data(), static_cast<size_t>(n));
}

}  // namespace velmora
