// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment/drives.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/mountinfo.h"

namespace fs = std::filesystem;

namespace velmora::platform {

namespace {

fs::path driveEntry(const Prefix& prefix, char lower) {
    return prefix.dosdevices() / std::string{lower, ':'};
}

// lstat looks at the entry itself, so a dangling link still counts as a drive, while a regular
// file or device node under the same name does not.
bool isDriveEntry(const fs::path& entry) {
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0) return false;
    return S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode);
}

std::optional<std::string> realPath(const fs::path& path) {
    // With a null buffer realpath allocates the result with malloc, hence the free after copying;
    // any missing component, such as a dangling link's target, gives nullopt.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// The existing drive root with its links resolved; nullopt for a missing or dangling drive
// or one whose target is not a folder.
std::optional<std::string> existingRoot(const Prefix& prefix, std::string_view root) {
    auto letter = driveLetterOfRoot(root);
    // isDriveEntry refuses an entry that is neither link nor folder; realPath then resolves every
    // link on the way to the host folder, and the stat below follows it, so a drive linked to a
    // regular file counts as missing.
    if (!letter || !isDriveEntry(driveEntry(prefix, *letter))) return std::nullopt;
    auto real = realPath(driveEntry(prefix, *letter));
    struct stat st {};
    if (!real || ::stat(real->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return real;
}

std::string readFirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The kernel marks removable media on the whole disk, not on its partitions.
bool isRemovableBlockDevice(dev_t device) {
    std::error_code ec;
    fs::path sys = fs::canonical(
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)),
        ec);
    if (ec) return false;
    // A partition's sysfs folder holds a partition file and sits inside its disk's folder, which
    // is the one that carries the removable flag. An unreadable file gives an empty line, which
    // counts as not removable.
    if (fs::exists(sys / "partition", ec)) sys = sys.parent_path();
    return readFirstLine(sys / "removable") == "1";
}

unsigned typeOfFileSystem(const MountEntry& mount) {
    // Type names are matched exactly, which is why the FUSE form of sshfs is listed on its own.
    static constexpr std::string_view kRemote[] = {"nfs",   "nfs4",  "cifs",      "smb3",
                                                   "smbfs", "sshfs", "fuse.sshfs"};
    for (auto name : kRemote) {
        if (mount.fsType == name) return kDriveRemote;
    }
    if (mount.fsType == "iso9660" || mount.fsType == "udf") return kDriveCdrom;
    if (mount.fsType == "tmpfs" || mount.fsType == "ramfs") return kDriveRamdisk;
    if (isRemovableBlockDevice(mount.device)) return kDriveRemovable;
    return kDriveFixed;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// udev writes unsafe characters of a label as \xNN.
std::string decodeLabel(std::string_view name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // The escape needs four bytes from i, so i + 3 must be in range: My\x20Disk decodes to My
        // Disk, while a cut-off \x2 at the end is copied as written. Adding 3 here plus the loop's
        // ++i skips the whole escape.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            hexDigit(name[i + 2]) >= 0 && hexDigit(name[i + 3]) >= 0) {
            out.push_back(static_cast<char>(hexDigit(name[i + 2]) * 16 + hexDigit(name[i + 3])));
            i += 3;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

bool labelLinkNames(const fs::path& link, const MountEntry& mount) {
    struct stat st {};
    if (::stat(link.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == mount.device)
        return true;
    // File systems such as btrfs report an anonymous device: compare with the mount's source.
    auto linkReal = realPath(link);
    auto sourceReal = realPath(mount.source);
    return linkReal && sourceReal && *linkReal == *sourceReal;
}

}  // namespace

std::optional<char> driveLetterOfRoot(std::string_view root) {
    if (root.size() < 2 || root.size() > 3 || root[1] != ':') return std::nullopt;
    if (root.size() == 3 && root[2] != '\\' && root[2] != '/') return std::nullopt;
    char c = root[0];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c < 'a' || c > 'z') return std::nullopt;
    return c;
}

std::vector<char> driveLetters(const Prefix& prefix) {
    std::vector<char> letters;
    for (char c = 'a'; c <= 'z'; ++c) {
        if (isDriveEntry(driveEntry(prefix, c))) letters.push_back(c);
    }
    return letters;
}

std::optional<fs::path> driveTarget(const Prefix& prefix, char letter) {
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    if (letter < 'a' || letter > 'z') return std::nullopt;
    fs::path entry = driveEntry(prefix, letter);
    if (!isDriveEntry(entry)) return std::nullopt;
    std::error_code ec;
    fs::path target = entry;
    if (fs::is_symlink(fs::symlink_status(entry, ec))) {
        fs::path link = fs::read_symlink(entry, ec);
        if (ec) return std::nullopt;
        // A relative link is read against its own folder, dosdevices, as the system would follow
        // it; a folder entry keeps the entry itself as its target.
        target = link.is_absolute() ? link : prefix.dosdevices() / link;
    }
    fs::path absolute = fs::absolute(target, ec);
    if (ec) return std::nullopt;
    // weakly_canonical resolves the part that exists and appends the rest, which keeps a dangling
    // drive's named path; on error the lexical form is used instead.
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    if (ec) return absolute.lexically_normal();
    return resolved;
}

std::string logicalDriveStrings(const Prefix& prefix) {
    std::string out;
    for (char c : driveLetters(prefix)) {
        out.push_back(static_cast<char>(c - 'a' + 'A'));
        out.append(":\\");
        out.push_back('\0');
    }
    if (!out.empty()) out.push_back('\0');
    return out;
}

unsigned driveType(const Prefix& prefix, std::string_view root) {
    auto real = existingRoot(prefix, root);
    // A missing, dangling or non-folder drive reports code 1; a root that no mount entry holds
    // counts as fixed, code 3.
    if (!real) return kDriveNoRootDir;
    auto mounts = readMountTable();
    const MountEntry* mount = mountHolding(mounts, *real);
    if (!mount) return kDriveFixed;
    return typeOfFileSystem(*mount);
}

std::optional<std::string> volumeLabel(const Prefix& prefix, std::string_view root) {
    auto real = existingRoot(prefix, root);
    if (!real) return std::nullopt;
    auto mounts = readMountTable();
    const MountEntry* mount = mountHolding(mounts, *real);
    if (!mount) return std::string();
    std::error_code ec;
    // A missing /dev/disk/by-label sets ec and ends the loop at once, giving an empty label; the
    // first link in directory order that names the mount wins.
    for (fs::directory_iterator it("/dev/disk/by-label", ec), end; !ec && it != end;
         it.increment(ec)) {
        if (labelLinkNames(it->path(), *mount)) return decodeLabel(it->path().filename().string());
    }
    return std::string();
}

}  // namespace velmora::platform
