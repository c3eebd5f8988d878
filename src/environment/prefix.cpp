// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment/prefix.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "environment/prefixlayout.h"
#include "platform/files.h"
#include "platform/ownership.h"

namespace fs = std::filesystem;

namespace velmora::platform {

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

fs::path homeFolder() {
    if (auto home = environment("HOME")) return *home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return fs::current_path();
}

std::string errorText(const std::string& what, const fs::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

bool writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return !out.fail();
}

// Lays out the prefix's files in `folder`, which is new and ours alone.
std::optional<std::string> buildLayout(const fs::path& folder) {
    std::error_code ec;
    const fs::path windows = folder / "drive_c" / "windows";
    for (const fs::path& dir :
         {windows / "system32", windows / "temp", folder / "drive_c" / "Program Files" / "Velmora",
          folder / "dosdevices"}) {
        if (!fs::create_directories(dir, ec) && ec)
            return errorText("Cannot create", dir, ec.value());
    }
    fs::create_directory_symlink("../drive_c", folder / "dosdevices" / "c:", ec);
    if (!ec) fs::create_directory_symlink("/", folder / "dosdevices" / "z:", ec);
    if (ec) return errorText("Cannot create a drive in", folder / "dosdevices", ec.value());

    int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    const std::pair<fs::path, std::string> files[] = {
        {windows / "win.ini", defaultWinIni()},
        {windows / "system.ini", defaultSystemIni()},
        {folder / "system.reg", defaultSystemReg(now)},
        {folder / "user.reg", defaultUserReg(now)},
        {Prefix(folder).madeMarker(), "This prefix was laid out by Velmora.\n"},
    };
    for (const auto& [file, text] : files) {
        if (!writeText(file, text)) return errorText("Cannot write", file, errno ? errno : EIO);
    }
    return std::nullopt;
}

// Moves the built entries into an existing folder that has no prefix yet, dosdevices/ last
// so that a prefix only counts as there once it is whole. Entries already present are kept.
std::optional<std::string> moveInto(const fs::path& built, const fs::path& root) {
    for (const char* name : {"drive_c", "system.reg", "user.reg", ".velmora-made", "dosdevices"}) {
        fs::path from = built / name;
        fs::path to = root / name;
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0 &&
            errno != EEXIST)
            return errorText("Cannot move into place", to, errno);
    }
    return std::nullopt;
}

bool hasPrefix(const fs::path& root) {
    struct stat st {};
    return ::lstat((root / "dosdevices").c_str(), &st) == 0;
}

// Why an existing `root` cannot take a new prefix: it is not a folder, or it holds files
// of its own (a typo of a prefix's name, or a folder such as Downloads). nullopt when it is
// an empty folder.
std::optional<std::string> refusal(const fs::path& root) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return root.string() + " is not a folder";
    if (fs::is_empty(root, ec)) return std::nullopt;
    if (ec) return errorText("Cannot read", root, ec.value());
    std::string missing;
    for (const char* part : {"dosdevices/", "drive_c/", "system.reg", "user.reg"}) {
        struct stat st {};
        if (::lstat((root / part).c_str(), &st) == 0) continue;
        missing += (missing.empty() ? "" : ", ") + std::string(part);
    }
    return root.string() + " is not a prefix: it has no " + missing +
           ". Name a prefix, or a missing or empty folder for a new one";
}

}  // namespace

Prefix::Prefix(fs::path root) : root_(std::move(root)) {}
Prefix::Prefix(fs::path root, OfflineWindows offline)
    : root_(std::move(root)), offline_(std::move(offline)) {}

bool Prefix::madeByVelmora() const {
    struct stat st {};
    if (::stat(madeMarker().c_str(), &st) == 0) return true;
    // Prefixes laid out before the marker existed lack it; the one at Velmora's own place
    // was made by Velmora all the same.
    std::error_code ec;
    return fs::equivalent(root_, ownLocation(), ec);
}

std::string Prefix::windowsDirectory() const {
    return offline_ ? offline_->windowsDirectory : kWindowsDirectory;
}

std::string Prefix::systemDirectory() const {
    return offline_ ? offline_->systemDirectory : kSystemDirectory;
}

std::string Prefix::tempDirectory() const {
    return offline_ ? offline_->tempDirectory : kTempDirectory;
}

fs::path Prefix::choose(const std::optional<fs::path>& given) {
    if (given && !given->empty()) return *given;
    if (auto chosen = environment("VELMORA_PREFIX")) return *chosen;
    // The prefix a Wine user works in is the one worth looking after.
    if (auto wine = environment("WINEPREFIX")) return *wine;
    return ownLocation();
}

fs::path Prefix::ownLocation() {
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
    if (auto data = environment("XDG_DATA_HOME"); data && fs::path(*data).is_absolute())
        return fs::path(*data) / "velmora" / "prefix";
    return homeFolder() / ".local" / "share" / "velmora" / "prefix";
}

std::optional<std::string> Prefix::createIfMissing(const fs::path& given, bool* made) {
    if (made) *made = false;
    std::error_code ec;
    fs::path root = fs::absolute(given, ec).lexically_normal();
    if (ec) return errorText("Cannot use", given, ec.value());
    if (!root.has_filename()) root = root.parent_path();  // "dir/" names "dir"
    if (hasPrefix(root)) return std::nullopt;
    if (fs::exists(fs::symlink_status(root, ec))) {
        if (auto refused = refusal(root)) return refused;
    }
    fs::path parent = root.parent_path();
    fs::create_directories(parent, ec);
    if (ec) return errorText("Cannot create", parent, ec.value());

    // Built beside root, so that the final rename stays on one file system.
    std::string pattern = (parent / (root.filename().string() + ".new-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return errorText("Cannot create", pattern, errno);
    fs::path built = pattern;

    auto error = buildLayout(built);
    if (!error) {
        // A run as root makes the prefix for the one who owns the folder it goes in.
        giveTreeOwnerOf(built, fs::is_directory(root, ec) ? root : parent);
        if (::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, root.c_str(), RENAME_NOREPLACE) == 0) {
            if (made) *made = true;
            return std::nullopt;
        }
        // root exists, empty (or appeared meanwhile): fill it without replacing anything.
        if (errno == EEXIST) {
            error = hasPrefix(root) ? std::nullopt : moveInto(built, root);
            if (!error && made) *made = true;
        } else {
            error = errorText("Cannot move into place", root, errno);
        }
    }
    removeHostTree(built);
    return error;
}

}  // namespace velmora::platform
