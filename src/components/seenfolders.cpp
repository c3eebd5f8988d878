// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/seenfolders.h"

#include <cstdlib>
#include <memory>
#include <utility>

namespace velmora {

namespace {

// The host path with every link resolved, or the path itself when it cannot be resolved.
std::string realHostPath(const std::string& path) {
    // With a null buffer realpath allocates the result, which std::free releases.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

}  // namespace

std::string folderDisplayName(const std::string& windowsFolder) {
    // "C:" becomes "C:\"; "C:\windows" stays as it is.
    if (windowsFolder.size() == 2 && windowsFolder[1] == ':') return windowsFolder + "\\";
    return windowsFolder;
}

void SeenFolders::clear() {
    devices_.clear();
    roots_.clear();
}

bool SeenFolders::firstVisit(dev_t device, ino_t inode) {
    // One entry per device met, searched in order; a folder's inode is checked only against its
    // own device.
    for (Device& d : devices_) {
        if (d.device == device) return d.insert(inode);
    }
    // A new device starts with an empty table; insert allocates it on first use.
    devices_.push_back(Device{device, {}, 0, false});
    return devices_.back().insert(inode);
}

namespace {

size_t slotOf(uint64_t inode, size_t mask) {
    // Multiplies by a fixed odd constant and shifts, so close inode numbers land apart; the mask
    // keeps the slot inside the table, whose size is always a power of two.
    return static_cast<size_t>((inode * 0x9E3779B97F4A7C15ull) >> 17) & mask;
}

}  // namespace

bool SeenFolders::Device::insert(uint64_t inode) {
    // 0 marks an empty slot, so inode 0 has its own flag: true only the first time.
    if (inode == 0) return !std::exchange(inodeZero, true);
    // Linear probing stays short up to seven eighths full.
    if (table.empty() || (used + 1) * 8 > table.size() * 7) grow();
    const size_t mask = table.size() - 1;
    // Ends because the table always keeps an empty slot.
    for (size_t at = slotOf(inode, mask);; at = (at + 1) & mask) {
        if (table[at] == inode) return false;
        if (table[at] == 0) {
            table[at] = inode;
            ++used;
            return true;
        }
    }
}

void SeenFolders::Device::grow() {
    // 1024 slots at first, then twice as many each time, so the size stays a power of two.
    const size_t size = table.empty() ? 1024 : table.size() * 2;
    // The inodes are moved over unchanged, so `used` stays right.
    std::vector<uint64_t> old = std::exchange(table, std::vector<uint64_t>(size, 0));
    const size_t mask = table.size() - 1;
    for (const uint64_t inode : old) {
        if (inode == 0) continue;
        size_t at = slotOf(inode, mask);
        while (table[at] != 0) at = (at + 1) & mask;
        table[at] = inode;
    }
}

void SeenFolders::beginWalk(const std::string& windowsRoot, const std::string& hostRoot) {
    std::string windows = windowsRoot;
    // "C:\" becomes "C:", matching Root.windows.
    if (!windows.empty() && windows.back() == '\\') windows.pop_back();
    // Resolved here, so firstName compares real paths on both sides.
    roots_.push_back(Root{std::move(windows), realHostPath(hostRoot)});
}

std::string SeenFolders::firstName(const std::string& hostFolder, bool withinWalk) const {
    const std::string real = realHostPath(hostFolder);
    // Within a walk its own root, the last, is no earlier walk.
    const size_t earlier = withinWalk && !roots_.empty() ? roots_.size() - 1 : roots_.size();
    for (size_t i = 0; i < earlier; ++i) {
        const Root& root = roots_[i];
        if (real == root.host) return folderDisplayName(root.windows);
        const bool hostRootIsSlash = root.host == "/";
        // Where the name's rest starts in `real`: for root "/" the rest is the whole path, so
        // "/home/x" under "Z:" gives "Z:\home\x".
        const size_t cut = hostRootIsSlash ? 1 : root.host.size() + 1;
        // The character after the root must be a slash, so "/p/drive_cx" does not count as inside
        // "/p/drive_c".
        if (real.size() <= cut || real.compare(0, root.host.size(), root.host) != 0 ||
            (!hostRootIsSlash && real[root.host.size()] != '/'))
            continue;
        std::string name = root.windows;
        // Copies from the slash after the root: "/p/drive_c/windows" under root "C:" becomes
        // "C:\windows".
        for (size_t at = cut - 1; at < real.size(); ++at)
            name.push_back(real[at] == '/' ? '\\' : real[at]);
        return name;
    }
    return {};
}

}  // namespace velmora
