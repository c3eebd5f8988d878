// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mountinfo.h"

#include <sys/sysmacros.h>

#include <array>
#include <charconv>
#include <fstream>

namespace velmora::platform {

namespace {

// Mount points and sources escape blanks, tabs, newlines and backslashes as \ooo.
std::string unescapeOctal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash with at least three characters after it may start an escape; for example
        // "\040" becomes a blank and "\134" a backslash.
        if (text[i] == '\\' && text.size() - i > 3) {
            int value = 0;
            bool octal = true;
            for (size_t k = 1; k <= 3; ++k) {
                char c = text[i + k];
                // One non-octal character cancels the escape; value is then ignored and the
                // backslash is kept as text.
                if (c < '0' || c > '7') octal = false;
                value = value * 8 + (c - '0');
            }
            // Three octal digits reach up to 511, so "\400" and above stay as literal text.
            if (octal && value < 256) {
                out.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size()) {
        size_t end = line.find(' ', pos);
        if (end == std::string_view::npos) end = line.size();
        // Runs of blanks give no empty fields, so every field returned has at least one character.
        if (end > pos) fields.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
    return fields;
}

std::optional<dev_t> parseDevice(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    unsigned major = 0;
    unsigned minor = 0;
    auto r1 = std::from_chars(text.data(), text.data() + colon, major);
    auto r2 = std::from_chars(text.data() + colon + 1, text.data() + text.size(), minor);
    // Each number must fill its side of the colon exactly: "8:1" gives makedev(8, 1), while "8:",
    // ":1" or "8:1x" give nullopt.
    if (r1.ec != std::errc() || r1.ptr != text.data() + colon || r2.ec != std::errc() ||
        r2.ptr != text.data() + text.size())
        return std::nullopt;
    return makedev(major, minor);
}

// Whether `prefix` is `path` or one of its ancestors, by whole components.
bool isPathPrefix(std::string_view prefix, std::string_view path) {
    // The root holds every absolute path.
    if (prefix == "/") return !path.empty() && path[0] == '/';
    if (path.substr(0, prefix.size()) != prefix) return false;
    // The prefix must be followed by the end of the path or a separator, so "/mnt" holds
    // "/mnt/usb" but not "/mnt2".
    return path.size() == prefix.size() || path[prefix.size()] == '/';
}

}  // namespace

std::optional<MountEntry> parseMountLine(std::string_view line) {
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    auto fields = splitFields(line);
    if (fields.size() < 7) return std::nullopt;
    // Optional fields start at index 6 and end at the lone "-"; in "36 35 98:0 /mnt1 /mnt2
    // rw,noatime master:1 - ext3 /dev/root rw" the dash is at 7, the type is ext3 and the source
    // /dev/root.
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // The type and source after the dash must both be present; the superoptions may be missing.
    if (dash + 2 >= fields.size()) return std::nullopt;
    auto device = parseDevice(fields[2]);
    if (!device) return std::nullopt;
    MountEntry entry;
    entry.device = *device;
    // Fields are never empty, so the unescaped point has at least one character for the check that
    // follows.
    entry.mountPoint = unescapeOctal(fields[4]);
    // The kernel writes absolute points; anything else is a damaged line, and a relative
    // point would hold paths it has nothing to do with.
    if (entry.mountPoint.front() != '/') return std::nullopt;
    entry.fsType = std::string(fields[dash + 1]);
    entry.source = unescapeOctal(fields[dash + 2]);
    return entry;
}

std::vector<MountEntry> readMountTable() {
    std::vector<MountEntry> mounts;
    // A file that cannot be opened fails the first getline, which leaves the result empty; lines
    // that do not parse are skipped, and the rest are still read.
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (auto entry = parseMountLine(line)) mounts.push_back(std::move(*entry));
    }
    return mounts;
}

const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, std::string_view path) {
    const MountEntry* best = nullptr;
    for (const auto& mount : mounts) {
        if (!isPathPrefix(mount.mountPoint, path)) continue;
        // With >= a later entry of equal length wins, which is the mount covering an earlier one
        // on the same point. The pointer returned points into mounts and stays valid only while
        // that vector is unchanged.
        if (!best || mount.mountPoint.size() >= best->mountPoint.size()) best = &mount;
    }
    return best;
}

bool isPseudoFileSystem(std::string_view fsType) {
    static constexpr std::array<std::string_view, 18> kPseudo = {
        "proc",       "sysfs",    "devtmpfs", "devpts",      "cgroup", "cgroup2",
        "securityfs", "debugfs",  "tracefs",  "pstore",      "bpf",    "mqueue",
        "hugetlbfs",  "configfs", "fusectl",  "binfmt_misc", "autofs", "efivarfs"};
    // Only exact names match.
    for (auto name : kPseudo) {
        if (fsType == name) return true;
    }
    return false;
}

}  // namespace velmora::platform
