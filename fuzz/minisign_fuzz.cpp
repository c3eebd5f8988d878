// SPDX-License-Identifier: GPL-3.0-or-later
// What a mirror or a key file hands the updater: a signature file, a public or secret key,
// and the signed comment. Each parses or is refused with a reason, and a parsed comment holds
// a version and a whole SHA-256.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update/databasestamp.h"
#include "update/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto signature = velmora::parseSignature(text, error);
    if (!signature && error.empty()) std::abort();
    error.clear();
    const auto key = velmora::parsePublicKey(text, error);
    if (!key && error.empty()) std::abort();
    error.clear();
    if (!velmora::parseSecretKey(text, error) && error.empty()) std::abort();
    error.clear();
    if (const auto facts = velmora::parseTrustedComment(text, error)) {
        if (facts->sha256.size() != 64 || facts->stamp.version.empty()) std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    if (signature) {
        // The key of the seed signature, so that the checks run past the key id.
        static const auto trusted = [] {
            std::string ignored;
            return velmora::parsePublicKey(
                "untrusted comment: seed "
                "key\nRWRbDFflMP49VyyvaX3ChKteFYuuHUlhdSM+kvZHBeC/a3ht+bDD0luN\n",
                ignored);
        }();
        if (!trusted) std::abort();
        velmora::verifyTrustedComment(*signature, *trusted);
        velmora::verifySignature(*signature, *trusted, velmora::FileDigest{});
    }
    if (signature) velmora::compareVersions(signature->trustedComment, signature->untrustedComment);
    return 0;
}
