// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "update/filehash.h"

namespace velmora {

namespace {

// The prefixes minisign puts on the first line of key and signature files, and on the third line
// of a signature file; the parsers strip them and signDigest writes them back.
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
// Secret key layout: algorithm, kdf, checksum algorithm (2 each), salt (32), opslimit and
// memlimit (8 each), then key id (8), the secret key (seed and public key, 64), checksum (32).
constexpr size_t kSecretKeySize = 2 + 2 + 2 + 32 + 8 + 8 + 8 + 64 + 32;

// Deleters that free OpenSSL keys and contexts on every early return below.
struct EvpKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct EvpMdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using EvpKey = std::unique_ptr<EVP_PKEY, EvpKeyFree>;
using EvpMdCtx = std::unique_ptr<EVP_MD_CTX, EvpMdCtxFree>;

// Trailing spaces and tabs are dropped before the length check, so the text must then be a
// non-empty multiple of 4 characters.
std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::vector<uint8_t> out(text.size() / 4 * 3);
    // EVP_DecodeBlock yields 3 bytes per 4 characters and counts each '=' as a zero byte. For
    // example, a 44-character line ending in one '=' gives 33, and removing one byte of padding
    // leaves 32.
    const int length = EVP_DecodeBlock(out.data(), reinterpret_cast<const uint8_t*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    size_t padding = 0;
    if (text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    out.resize(static_cast<size_t>(length) - padding);
    return out;
}

std::string encodeBase64(const std::vector<uint8_t>& bytes) {
    // Room for 4 characters per started 3 bytes, plus the NUL that EVP_EncodeBlock writes; the
    // resize drops it. A 74-byte signature line gives 4*25 = 100 characters, and a 64-byte
    // signature gives 88.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<uint8_t*>(out.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(length));
    return out;
}

// The lines of a key or signature file, CR LF or LF, without blank lines at the end.
std::vector<std::string> fileLines(std::string_view text) {
    // Splits on LF and strips a CR before it, so CR LF files read the same. A last line without LF
    // is kept, and blank lines inside the text stay and count toward the line total.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The bytes of a key file's second line after its untrusted comment.
std::optional<std::vector<uint8_t>> keyFileBytes(std::string_view text, std::string& error) {
    const std::vector<std::string> lines = fileLines(text);
    // A key file is exactly two lines: its untrusted comment and one base64 line.
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) {
        error = "it is not a minisign key file (an untrusted comment line and a key line)";
        return std::nullopt;
    }
    auto bytes = decodeBase64(lines[1]);
    // The error is set only when decoding fails; the optional is returned either way.
    if (!bytes) error = "its key line is not base64";
    return bytes;
}

// Ed25519 in OpenSSL is one-shot and takes no digest, hence the null digest and the single
// EVP_DigestVerify call. A key or context that cannot be made also gives false, just like a bad
// signature.
bool ed25519Verify(const std::array<uint8_t, 32>& key, const uint8_t* message, size_t length,
                   const Ed25519Signature& signature) {
    EvpKey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    EvpMdCtx ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) return false;
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message, length) == 1;
}

// The 32-byte seed is the private key. A signature whose length is not exactly 64 bytes is
// refused.
std::optional<Ed25519Signature> ed25519Sign(const std::array<uint8_t, 32>& seed,
                                            const uint8_t* message, size_t length) {
    EvpKey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    EvpMdCtx ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) return std::nullopt;
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return std::nullopt;
    }
    Ed25519Signature signature{};
    size_t size = signature.size();
    if (EVP_DigestSign(ctx.get(), signature.data(), &size, message, length) != 1 ||
        size != signature.size()) {
        return std::nullopt;
    }
    return signature;
}

}  // namespace

std::optional<MinisignPublicKey> parsePublicKey(std::string_view text, std::string& error) {
    auto bytes = keyFileBytes(text, error);
    if (!bytes) return std::nullopt;
    // A public key decodes to 42 bytes: "Ed" (2), key id (8) and key (32). Bytes 2 to 9 are the id
    // and bytes 10 to 41 are the key.
    if (bytes->size() != 2 + 8 + 32 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        error = "it is not an Ed25519 public key";
        return std::nullopt;
    }
    MinisignPublicKey key;
    std::copy(bytes->begin() + 2, bytes->begin() + 10, key.keyId.begin());
    std::copy(bytes->begin() + 10, bytes->end(), key.key.begin());
    return key;
}

std::optional<MinisignSignature> parseSignature(std::string_view text, std::string& error) {
    const std::vector<std::string> lines = fileLines(text);
    // A signature file has four lines: untrusted comment, signature, trusted comment and global
    // signature.
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
        error = "it is not a minisign signature file";
        return std::nullopt;
    }
    const auto signature = decodeBase64(lines[1]);
    const auto global = decodeBase64(lines[3]);
    // The signature line must decode to 74 bytes: algorithm (2), key id (8) and signature (64).
    // The global line must decode to 64 bytes.
    if (!signature || signature->size() != 2 + 8 + 64 || !global || global->size() != 64) {
        error = "its signature lines are damaged";
        return std::nullopt;
    }
    MinisignSignature out;
    // The algorithm is kept as text so that verifyTrustedComment can refuse "Ed".
    out.algorithm.assign(signature->begin(), signature->begin() + 2);
    std::copy(signature->begin() + 2, signature->begin() + 10, out.keyId.begin());
    std::copy(signature->begin() + 10, signature->end(), out.signature.begin());
    out.untrustedComment = lines[0].substr(kUntrusted.size());
    out.trustedComment = lines[2].substr(kTrusted.size());
    std::copy(global->begin(), global->end(), out.globalSignature.begin());
    return out;
}

std::optional<MinisignSecretKey> parseSecretKey(std::string_view text, std::string& error) {
    auto bytes = keyFileBytes(text, error);
    if (!bytes) return std::nullopt;
    // The secret key is kSecretKeySize = 158 bytes and starts with "Ed".
    if (bytes->size() != kSecretKeySize || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        error = "it is not an Ed25519 secret key";
        return std::nullopt;
    }
    // Bytes 2 and 3 name the kdf; any non-zero value means the key is encrypted with a password.
    if ((*bytes)[2] != 0 || (*bytes)[3] != 0) {
        error =
            "it is protected by a password; sign with minisign itself, or make an unencrypted "
            "key with minisign -G -W";
        return std::nullopt;
    }
    // Offset 2+2+2+32+8+8 = 54. The key id is bytes 54 to 61, the seed 62 to 93 and the public key
    // 94 to 125.
    const uint8_t* key = bytes->data() + 2 + 2 + 2 + 32 + 8 + 8;
    MinisignSecretKey out;
    std::copy(key, key + 8, out.keyId.begin());
    std::copy(key + 8, key + 40, out.seed.begin());
    std::copy(key + 40, key + 72, out.publicKey.begin());
    // The stored public half must be the one the seed makes, or signatures would not verify.
    EvpKey pkey(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, out.seed.data(), out.seed.size()));
    std::array<uint8_t, 32> derived{};
    size_t size = derived.size();
    // The public key derived from the seed must equal the stored one byte for byte.
    if (!pkey || EVP_PKEY_get_raw_public_key(pkey.get(), derived.data(), &size) != 1 ||
        derived != out.publicKey) {
        error = "its secret and public halves do not belong together";
        return std::nullopt;
    }
    return out;
}

std::string keyIdText(const KeyId& id) {
    std::string text;
    char digits[3];
    // Bytes are printed last first, so the id {01,02,03,04,05,06,07,08} prints as
    // 0807060504030201.
    for (size_t i = id.size(); i-- > 0;) {
        // Two hex digits and the NUL fill the three chars.
        std::snprintf(digits, sizeof digits, "%02X", id[i]);
        text += digits;
    }
    return text;
}

std::optional<FileDigest> fileDigest(const std::filesystem::path& file) {
    // BLAKE2b-512 gives 64 bytes, the size of FileDigest. An unreadable file, or any other length,
    // gives nullopt.
    const auto hash = hashFile(file, EVP_blake2b512());
    FileDigest digest{};
    if (!hash || hash->size() != digest.size()) return std::nullopt;
    std::copy(hash->begin(), hash->end(), digest.begin());
    return digest;
}

std::optional<std::string> verifyTrustedComment(const MinisignSignature& signature,
                                                const MinisignPublicKey& key) {
    // The result is inverted: nullopt means the check passed, and text says why it failed. The
    // checks run in order: algorithm, key id, then the global signature.
    if (signature.algorithm != "ED") {
        return std::string(
            "the signature is not of the pre-hashed kind (sign with minisign 0.8 "
            "or later, without -l)");
    }
    if (signature.keyId != key.keyId) {
        return "it is signed with key " + keyIdText(signature.keyId) + ", not with a trusted key";
    }
    // The signed message is the 64 signature bytes directly followed by the trusted comment's
    // bytes, with no separator. signDigest builds it the same way.
    std::vector<uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trustedComment.begin(), signature.trustedComment.end());
    if (!ed25519Verify(key.key, global.data(), global.size(), signature.globalSignature)) {
        return std::string("the signature of its trusted comment does not verify");
    }
    return std::nullopt;
}

std::optional<std::string> verifySignature(const MinisignSignature& signature,
                                           const MinisignPublicKey& key, const FileDigest& digest) {
    // The trusted comment is checked first, so its error is reported before any file mismatch.
    if (auto error = verifyTrustedComment(signature, key)) return error;
    // In the pre-hashed form the file signature covers the 64-byte digest, not the file's bytes.
    if (!ed25519Verify(key.key, digest.data(), digest.size(), signature.signature)) {
        return std::string("the signature does not match the file");
    }
    return std::nullopt;
}

std::optional<std::string> signDigest(const MinisignSecretKey& key, const FileDigest& digest,
                                      const std::string& trustedComment,
                                      const std::string& untrustedComment, std::string& error) {
    // Each comment must stay on one line of the four-line file; a break inside one would change
    // the line count that parseSignature demands.
    if (trustedComment.find_first_of("\r\n") != std::string::npos ||
        untrustedComment.find_first_of("\r\n") != std::string::npos) {
        error = "a comment holds a line break";
        return std::nullopt;
    }
    // The digest is signed first, because the global signature covers that signature followed by
    // the trusted comment.
    const auto signature = ed25519Sign(key.seed, digest.data(), digest.size());
    if (!signature) {
        error = "OpenSSL could not sign";
        return std::nullopt;
    }
    std::vector<uint8_t> global(signature->begin(), signature->end());
    global.insert(global.end(), trustedComment.begin(), trustedComment.end());
    const auto globalSignature = ed25519Sign(key.seed, global.data(), global.size());
    if (!globalSignature) {
        error = "OpenSSL could not sign";
        return std::nullopt;
    }
    // "ED" + key id + signature gives the 74-byte line that parseSignature expects.
    std::vector<uint8_t> line{'E', 'D'};
    line.insert(line.end(), key.keyId.begin(), key.keyId.end());
    line.insert(line.end(), signature->begin(), signature->end());
    // Four lines, each ending in LF, in the order parseSignature reads them.
    return std::string(kUntrusted) + untrustedComment + "\n" + encodeBase64(line) + "\n" +
           std::string(kTrusted) + trustedComment + "\n" +
           encodeBase64({globalSignature->begin(), globalSignature->end()}) + "\n";
}

}  // namespace velmora
