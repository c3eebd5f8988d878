// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/filehash.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>

namespace velmora {

// Reads in 64 KiB blocks, so a whole database never sits in memory. The context is freed by its
// unique_ptr on every return.
std::optional<std::vector<unsigned char>> hashFile(const std::filesystem::path& file,
                                                   const EVP_MD* md) {
    std::ifstream in(file, std::ios::binary);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!in || !ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) return std::nullopt;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read stops at end of file but still reports its bytes in gcount, so the file's
        // tail is hashed.
        if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buffer.data(), in.gcount());
    }
    // Only badbit marks a failed read; eof ending the loop is the normal finish.
    if (in.bad()) return std::nullopt;
    std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
    unsigned size = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1) return std::nullopt;
    digest.resize(size);
    return digest;
}

}  // namespace velmora
