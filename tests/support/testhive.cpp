// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/testhive.h"

#include <gtest/gtest.h>
#include <hivex.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace velmora::test {

namespace {

// The base block fills the first 4096 bytes and the single bin of kBinSize bytes follows it.
constexpr size_t kBaseBlock = 4096;
constexpr size_t kBinSize = 4096;
constexpr uint64_t kTimestamp = 0x01D9000000000000;  // a FILETIME in 2022

// Little-endian writes into bytes already present; `at` must leave room for the whole value.
void put16(std::string& b, size_t at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
void put32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
void put64(std::string& b, size_t at, uint64_t v) {
    put32(b, at, uint32_t(v));
    put32(b, at + 4, uint32_t(v >> 32));
}
// Reads a little-endian 32-bit value, the inverse of put32.
uint32_t get32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + size_t(i)]);
    return v;
}

// Rounds up to a multiple of 8, the granularity of cell sizes here: 13 becomes 16, 16 stays 16.
size_t align8(size_t n) {
    return (n + 7) & ~size_t(7);
}

// A self-relative security descriptor: owner Administrators, group SYSTEM, and a DACL that
// gives Everyone full access to the key and the keys below it.
std::string securityDescriptor() {
    // 76 bytes: a 20-byte header, then owner (16), group (12) and DACL (28) back to back at the
    // offsets written below.
    std::string sd(76, '\0');
    sd[0] = 1;             // revision
    put16(sd, 2, 0x8004);  // self-relative, DACL present
    put32(sd, 4, 20);      // owner
    put32(sd, 8, 36);      // group
    put32(sd, 16, 48);     // DACL
    const unsigned char owner[16] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0};
    const unsigned char group[12] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
    const unsigned char dacl[28] = {2, 0,    28, 0, 1,    0, 0,    0,  // ACL header, one ACE
                                    0, 0x02, 20, 0, 0x3F, 0, 0x0F, 0,  // allow, inherit, all
                                    1, 1,    0,  0, 0,    0, 0,    1, 0, 0, 0, 0};  // S-1-1-0
    sd.replace(20, 16, reinterpret_cast<const char*>(owner), 16);
    sd.replace(36, 12, reinterpret_cast<const char*>(group), 12);
    sd.replace(48, 28, reinterpret_cast<const char*>(dacl), 28);
    return sd;
}

struct HiveCloser {
    void operator()(hive_h* h) const { hivex_close(h); }
};
using HivePtr = std::unique_ptr<hive_h, HiveCloser>;

// On failure the test is marked failed without stopping it and a null handle is returned, which
// each caller checks.
HivePtr openHive(const fs::path& file, bool write) {
    HivePtr h(hivex_open(file.c_str(), write ? HIVEX_OPEN_WRITE : 0));
    if (!h) ADD_FAILURE() << "hivex cannot open " << file;
    return h;
}

// Splits on backslashes and drops empty parts: "A\B\" and "\A\B" both give {"A", "B"}, and an
// empty key gives none.
std::vector<std::string> components(std::string_view key) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The `<=` lets the last part run to the end of the text; for "A\B" the loop runs at start 0
    // and 2 and stops at 4.
    while (start <= key.size()) {
        size_t end = key.find('\\', start);
        if (end == std::string_view::npos) end = key.size();
        if (end > start) parts.emplace_back(key.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

hive_node_h findKey(hive_h* h, std::string_view key, bool make) {
    // Walks down from the root one name at a time; with no parts the root itself is returned.
    hive_node_h node = hivex_root(h);
    for (const std::string& part : components(key)) {
        hive_node_h child = hivex_node_get_child(h, node, part.c_str());
        // With `make` a missing key is added; 0 means it is missing and not made, or could not be
        // added.
        if (!child && make) child = hivex_node_add_child(h, node, part.c_str());
        if (!child) return 0;
        node = child;
    }
    return node;
}

void setChecksum(std::string& hive) {
    uint32_t sum = 0;
    // The XOR of the 127 double words before the checksum field at 0x1FC.
    for (size_t at = 0; at < 0x1FC; at += 4) sum ^= get32(hive, at);
    // The sums 0 and 0xFFFFFFFF are not stored; they become 1 and 0xFFFFFFFE.
    if (sum == 0) sum = 1;
    if (sum == 0xFFFFFFFF) sum = 0xFFFFFFFE;
    put32(hive, 0x1FC, sum);
}

}  // namespace

std::string emptyHive(std::string_view rootName) {
    // 8192 bytes. For the root "ROOT" the cells fall at 0x20 (nk, 88 bytes), 0x78 (sk, 104 bytes)
    // and 0xE0, the free rest of 3872 bytes.
    std::string hive(kBaseBlock + kBinSize, '\0');

    // The bin: its header, the root key, its security record and one free cell.
    const size_t bin = kBaseBlock;
    hive.replace(bin, 4, "hbin");
    put32(hive, bin + 4, 0);  // its offset from the first bin
    put32(hive, bin + 8, kBinSize);
    put64(hive, bin + 0x14, kTimestamp);

    const size_t rootCell = 0x20;  // offsets count from the first bin
    // A cell is its 4-byte size, the 0x4C-byte key record and the name, rounded up to 8: 4 + 76 +
    // 4 = 84 gives 88.
    const size_t nkSize = align8(4 + 0x4C + rootName.size());
    const size_t skCell = rootCell + nkSize;
    const std::string sd = securityDescriptor();
    const size_t skSize = align8(4 + 20 + sd.size());
    const size_t freeCell = skCell + skSize;

    // Offsets within the key record count from after the cell's 4-byte size, hence the `nk += 4`.
    size_t nk = bin + rootCell;
    put32(hive, nk, uint32_t(-int32_t(nkSize)));  // negative: allocated
    nk += 4;
    hive.replace(nk, 2, "nk");
    put16(hive, nk + 0x02, 0x2C);  // hive entry, never deleted, name in 8-bit characters
    put64(hive, nk + 0x04, kTimestamp);
    put32(hive, nk + 0x10, 0xFFFFFFFF);  // no parent
    put32(hive, nk + 0x1C, 0xFFFFFFFF);  // no subkey lists, values or class name
    put32(hive, nk + 0x20, 0xFFFFFFFF);
    put32(hive, nk + 0x28, 0xFFFFFFFF);
    // The key's security record is the sk cell written next.
    put32(hive, nk + 0x2C, uint32_t(skCell));
    put32(hive, nk + 0x30, 0xFFFFFFFF);
    put16(hive, nk + 0x48, uint16_t(rootName.size()));
    hive.replace(nk + 0x4C, rootName.size(), rootName);

    size_t sk = bin + skCell;
    put32(hive, sk, uint32_t(-int32_t(skSize)));
    sk += 4;
    hive.replace(sk, 2, "sk");
    put32(hive, sk + 0x04, uint32_t(skCell));  // the only record: linked to itself
    put32(hive, sk + 0x08, uint32_t(skCell));
    put32(hive, sk + 0x0C, 1);  // one key refers to it
    // The descriptor follows the 20-byte sk header directly, matching the 4 + 20 in skSize.
    put32(hive, sk + 0x10, uint32_t(sd.size()));
    hive.replace(sk + 0x14, sd.size(), sd);

    put32(hive, bin + freeCell, uint32_t(kBinSize - freeCell));  // positive: free

    // The base block, with equal sequence numbers: the hive was written completely.
    hive.replace(0, 4, "regf");
    // Both sequence numbers are 1; markHiveUnfinished makes the first differ.
    put32(hive, 0x04, 1);
    put32(hive, 0x08, 1);
    put64(hive, 0x0C, kTimestamp);
    put32(hive, 0x14, 1);  // format 1.5
    put32(hive, 0x18, 5);
    put32(hive, 0x1C, 0);  // primary file
    put32(hive, 0x20, 1);  // direct memory load
    put32(hive, 0x24, uint32_t(rootCell));
    put32(hive, 0x28, uint32_t(kBinSize));
    put32(hive, 0x2C, 1);  // clustering factor
    setChecksum(hive);     // the XOR of the header's first 127 double words
    return hive;
}

void writeEmptyHive(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << emptyHive();
    ASSERT_TRUE(out.good()) << file;
}

std::string hiveText(std::string_view ansi) {
    // Each byte is followed by a zero byte, then two zero bytes end the text: "ab" gives
    // a,0,b,0,0,0.
    std::string out;
    for (char c : ansi) {
        out.push_back(c);
        out.push_back('\0');
    }
    out.append(2, '\0');
    return out;
}

// Each element keeps its own terminator and two more zero bytes end the list: {"a"} gives
// a,0,0,0,0,0, an empty list just 0,0.
std::string hiveMultiText(const std::vector<std::string>& elements) {
    std::string out;
    for (const std::string& e : elements) out += hiveText(e);
    out.append(2, '\0');
    return out;
}

std::string hiveDword(uint32_t value) {
    // Least significant byte first: 1 gives 01 00 00 00.
    std::string out(4, '\0');
    put32(out, 0, value);
    return out;
}

void setHiveValue(const fs::path& file, std::string_view key, std::string_view name, uint32_t type,
                  std::string_view data) {
    HivePtr h = openHive(file, true);
    // openHive has already recorded the failure.
    if (!h) return;
    hive_node_h node = findKey(h.get(), key, true);
    ASSERT_NE(node, 0u) << key;
    // Copies, because hive_set_value holds non-const pointers.
    std::string n(name);
    std::string bytes(data);
    const hive_set_value value{n.data(), hive_type(type), bytes.size(), bytes.data()};
    ASSERT_EQ(hivex_node_set_value(h.get(), node, &value, 0), 0) << key << " " << name;
    // A null file name commits to the file the hive was opened from; `h` closes the handle on
    // leaving, also after a failed assertion.
    ASSERT_EQ(hivex_commit(h.get(), nullptr, 0), 0) << file;
}

void addHiveKey(const fs::path& file, std::string_view key) {
    HivePtr h = openHive(file, true);
    if (!h) return;
    // Making the path is the whole edit; an existing key is left as it is.
    ASSERT_NE(findKey(h.get(), key, true), 0u) << key;
    ASSERT_EQ(hivex_commit(h.get(), nullptr, 0), 0) << file;
}

std::optional<HiveValue> hiveValue(const fs::path& file, std::string_view key,
                                   std::string_view name) {
    HivePtr h = openHive(file, false);
    // Each step yields 0 when the one before failed, so a missing key or value ends in nullopt; a
    // file hivex cannot open also fails the test.
    hive_node_h node = h ? findKey(h.get(), key, false) : 0;
    hive_value_h v = node ? hivex_node_get_value(h.get(), node, std::string(name).c_str()) : 0;
    if (!v) return std::nullopt;
    hive_type type{};
    size_t length = 0;
    // The data comes back in a malloc'd buffer, copied into `out` and then freed.
    char* data = hivex_value_value(h.get(), v, &type, &length);
    if (!data) return std::nullopt;
    HiveValue out{uint32_t(type), std::string(data, length)};
    std::free(data);
    return out;
}

bool hiveKeyExists(const fs::path& file, std::string_view key) {
    HivePtr h = openHive(file, false);
    // An empty key names the root, so it exists whenever the hive opens.
    return h && findKey(h.get(), key, false) != 0;
}

void markHiveUnfinished(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string hive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Shorter than the base block, the file would lack the header fields and checksum range
    // written below.
    ASSERT_GE(hive.size(), kBaseBlock) << file;
    // The first sequence number becomes the second plus one, 1 and 1 giving 2 and 1; the checksum
    // is redone so only the mismatch stands out.
    put32(hive, 0x04, get32(hive, 0x08) + 1);
    setChecksum(hive);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << hive;
    ASSERT_TRUE(out.good()) << file;
}

}  // namespace velmora::test
