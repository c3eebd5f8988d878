// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The minisign key and signature files, and Ed25519 over BLAKE2b-512 of a file (the
// pre-hashed form), verified and made with OpenSSL. Maintainers sign with the minisign
// program; the secret key is read here only to sign a mirror when one is given.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

using KeyId = std::array<uint8_t, 8>;
using FileDigest = std::array<uint8_t, 64>;  // BLAKE2b-512
using Ed25519Signature = std::array<uint8_t, 64>;

struct MinisignPublicKey {
    KeyId keyId{};
    std::array<uint8_t, 32> key{};
};

struct MinisignSignature {
    std::string algorithm;  // "ED" pre-hashed, "Ed" the whole file (not accepted here)
    KeyId keyId{};
    Ed25519Signature signature{};
    std::string untrustedComment;
    std::string trustedComment;
    Ed25519Signature globalSignature{};
};

struct MinisignSecretKey {
    KeyId keyId{};
    std::array<uint8_t, 32> seed{};
    std::array<uint8_t, 32> publicKey{};
};

// A parse gives the value or, in `error`, why the text is not one.
std::optional<MinisignPublicKey> parsePublicKey(std::string_view text, std::string& error);
std::optional<MinisignSignature> parseSignature(std::string_view text, std::string& error);
// Only an unencrypted key (minisign -G -W); an encrypted one is refused with how to sign it.
std::optional<MinisignSecretKey> parseSecretKey(std::string_view text, std::string& error);

// The key id as minisign prints it: 16 upper-case hexadecimal digits.
std::string keyIdText(const KeyId& id);

// BLAKE2b-512 of a whole file; nullopt when it cannot be read.
std::optional<FileDigest> fileDigest(const std::filesystem::path& file);

// Checks that `key` made the signature and signed its trusted comment, so that what the
// comment says can be believed before the file is there. nullopt when it holds, else why not.
std::optional<std::string> verifyTrustedComment(const MinisignSignature& signature,
                                                const MinisignPublicKey& key);
// Checks the whole signature of a file with digest `digest`: the file's and the comment's.
std::optional<std::string> verifySignature(const MinisignSignature& signature,
                                           const MinisignPublicKey& key, const FileDigest& digest);

// The text of a signature file for a file with digest `digest`, in the pre-hashed form.
std::optional<std::string> signDigest(const MinisignSecretKey& key, const FileDigest& digest,
                                      const std::string& trustedComment,
                                      const std::string& untrustedComment, std::string& error);

}  // namespace velmora
