// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Trojan databases for tests, written with the component's own writer.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

struct TestTrojan {
    TestTrojan(std::string name, std::vector<std::string> fingerprints = {},
               std::vector<std::string> cleaners = {}, std::vector<std::string> exceptions = {})
        : name(std::move(name)),
          fingerprints(std::move(fingerprints)),
          cleaners(std::move(cleaners)),
          exceptions(std::move(exceptions)) {}

    std::string name;
    std::vector<std::string> fingerprints;
    std::vector<std::string> cleaners;  // "1,%windir%x.exe" lines
    std::vector<std::string> exceptions;
    std::string description = "-";
    std::string created = "2001-01-01";
    std::string modified;
};

// A database with the header item (key "0000") and one item per trojan (keys "T0001", ...),
// all eight fields as strings, protected with `password` when it is not empty.
std::string trojanDatabase(const std::vector<TestTrojan>& trojans,
                           const std::string& version = "3.1.0",
                           const std::string& password = "morvatesk", bool compress = true);

void writeTrojanDatabase(const std::filesystem::path& file, const std::vector<TestTrojan>& trojans,
                         const std::string& password = "morvatesk");

// The Fingerprint of a file holding exactly `content`.
std::string fingerprintOf(std::string content);

}  // namespace velmora::test

namespace velmora::test {

// A copy of the host's sleep program whose Fingerprint no other copy shares (the unused
// padding of its ELF identification differs), so that tests running side by side never
// take each other's processes for their trojan.
std::filesystem::path makeUniqueSleeper(const std::filesystem::path& file);

}  // namespace velmora::test
