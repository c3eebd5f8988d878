// SPDX-License-Identifier: GPL-3.0-or-later
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <set>
#include <system_error>

#include "environment/paths.h"
#include "environment/windowsfiles.h"
#include "platform/ownership.h"

namespace fs = std::filesystem;

namespace velmora::platform {

namespace {

// Only ASCII A to Z are folded; every other byte, UTF-8 included, is kept as it is, so two names
// that differ only in a non-ASCII letter stay distinct.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Names present in a folder, lower case: a name that exists in another case exists for a
// Windows program too.
std::set<std::string> namesIgnoringCase(const fs::path& folder) {
    std::set<std::string> names;
    // A folder that cannot be opened gives an empty set, so every name counts as free and only the
    // exclusive open in createTempFile can still refuse one.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) names.insert(lowerAscii(entry->d_name));
        ::closedir(dir);
    }
    return names;
}

// Mixed from the random device, the clock and the process id, with only the low 16 bits kept. It
// only decides where the search starts; uniqueness comes from the exclusive open.
uint16_t randomStart() {
    std::random_device device;
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<uint16_t>(device() ^ static_cast<unsigned>(now) ^ ::getpid());
}

// Up to three characters of `prefix3`, then `unique` as exactly four upper-case hex digits, high
// nibble first: "abc" with 0x01F3 gives "abc01F3.TMP".
std::string tempName(std::string_view prefix3, uint16_t unique) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name(prefix3.substr(0, 3));
    for (int shift = 12; shift >= 0; shift -= 4) name.push_back(kHex[(unique >> shift) & 0xF]);
    return name + ".TMP";
}

}  // namespace

std::string tempFolder(const Prefix& prefix) {
    const std::string folder = prefix.tempDirectory();
    if (auto host = hostPath(prefix, folder)) {
        std::error_code ec;
        createFolders(*host, ec);
    }
    return folder;
}

std::optional<std::string> createTempFile(const Prefix& prefix, std::string_view winFolder,
                                          std::string_view prefix3) {
    std::string_view head = prefix3.substr(0, 3);
    // The part that is kept must not leave the folder or name a drive: a backslash, slash, colon
    // or NUL in it fails before anything is created.
    if (head.find_first_of(std::string_view("\\/:\0", 4)) != std::string_view::npos)
        return std::nullopt;
    auto folder = hostPath(prefix, winFolder);
    if (!folder) return std::nullopt;
    std::string winName(winFolder);
    // The folder as given plus one backslash, never two: "C:\windows\temp" and "C:\windows\temp\"
    // both lead to "C:\windows\temp\abc01F3.TMP".
    if (winName.empty() || winName.back() != '\\') winName.push_back('\\');

    auto taken = namesIgnoringCase(*folder);
    uint16_t unique = randomStart();
    // Every one of the 65535 numbers (0 is not a name) is tried once at most.
    for (unsigned tries = 0; tries < 0xFFFF; ++tries) {
        // Incrementing before the first try and stepping over 0 walks the nonzero numbers in order
        // from one past the start, wrapping from 0xFFFF to 1.
        if (++unique == 0) unique = 1;
        std::string name = tempName(head, unique);
        // Names the folder already holds, in any case, are skipped without touching the disk. The
        // listing is taken once, so a file made since then is caught by O_EXCL instead, which
        // answers EEXIST and the search moves on.
        if (taken.count(lowerAscii(name))) continue;
        fs::path file = *folder / name;
        // O_EXCL fails on any existing name and O_NOFOLLOW refuses a final link, so an existing
        // file is never reused or opened through a link.
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            adoptFolderOwner(fd, file);
            ::close(fd);
            return winName + name;
        }
        // Any failure other than an existing name, such as no permission, ends the search at once
        // instead of trying the remaining numbers.
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

bool createFolderExclusive(const Prefix& prefix, std::string_view winPath) {
    auto host = hostPath(prefix, winPath);
    // mkdir fails on an existing name, so the folder is new when this succeeds; the 0777 is
    // narrowed by the umask.
    if (!host || ::mkdir(host->c_str(), 0777) != 0) return false;
    adoptParentOwner(*host);
    return true;
}

bool removeTree(const Prefix& prefix, std::string_view winPath) {
    auto host = hostPath(prefix, winPath);
    if (!host) return false;
    // A drive root is never removed: z: reaches the whole host.
    auto root = hostPath(prefix, winPath.substr(0, 2));
    if (root && host->lexically_normal() == root->lexically_normal()) return false;
    return removeHostTree(*host);
}

}  // namespace velmora::platform
