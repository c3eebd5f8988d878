// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment/windowsinstallation.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace fs = std::filesystem;

namespace velmora::platform {

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Equal length and ASCII-only case folding: "SYSTEM" matches "system", but names that differ in a
// non-ASCII letter do not match.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// A regular file itself, not a link: a hive or profile that leads elsewhere is not taken.
bool isPlainFile(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// lstat makes a link to a folder fail, so a base, profile or Windows folder reached through a link
// is not taken.
bool isPlainFolder(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Follows `names` down from `folder`, each found ignoring case.
std::optional<fs::path> findPath(fs::path folder, std::initializer_list<const char*> names) {
    // Each step takes the name as the folder spells it, so a partition spelling it "users" yields
    // root/"users"; the first missing step ends the walk with nullopt.
    for (const char* name : names) {
        auto found = findEntryIgnoringCase(folder, name);
        if (!found) return std::nullopt;
        folder /= *found;
    }
    return folder;
}

// Profiles Windows makes for itself: templates and shared folders, nobody's HKCU.
bool isSharedProfile(const std::string& name) {
    // Compared ignoring ASCII case, so "default" or "PUBLIC" count as shared too.
    for (const char* shared : {"Default", "Default User", "All Users", "Public", "LocalService",
                               "NetworkService", "defaultuser0"}) {
        if (sameName(name, shared)) return true;
    }
    return false;
}

struct Profile {
    std::string name;
    fs::path hive;
};

std::vector<Profile> profiles(const fs::path& root) {
    std::vector<Profile> found;
    // Profiles from both bases are pooled, so a name present under each appears twice and counts
    // as two choices.
    for (const char* base : {"Users", "Documents and Settings"}) {
        auto folder = findPath(root, {base});
        if (!folder || !isPlainFolder(*folder)) continue;
        std::error_code ec;
        // An unreadable base folder sets ec and yields no entries instead of throwing.
        for (const auto& entry : fs::directory_iterator(*folder, ec)) {
            const fs::path profile = entry.path();
            if (!isPlainFolder(profile)) continue;
            auto hive = findEntryIgnoringCase(profile, "NTUSER.DAT");
            if (hive && isPlainFile(profile / *hive))
                found.push_back({profile.filename().string(), profile / *hive});
        }
    }
    // Sorted by name bytes, so the user lists in errors and the chosen profile do not depend on
    // directory order.
    std::sort(found.begin(), found.end(),
              [](const Profile& a, const Profile& b) { return a.name < b.name; });
    return found;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    // Names joined by ", ": {"x", "y"} gives "x, y", and an empty list gives an empty string.
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The first bytes of hiberfil.sys while it holds an image that Windows will resume: "hibr"
// (either case) once written, "rstr" while resuming. A used-up file is zeroed or says "wake".
bool holdsHibernationImage(const fs::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    char magic[4] = {};
    // A file that cannot be opened, or one shorter than four bytes, holds no image, so Windows
    // counts as not hibernated.
    if (!fd.valid() || readFull(fd.get(), magic, sizeof magic) != sizeof magic) return false;
    const std::string_view head(magic, sizeof magic);
    return sameName(head, "hibr") || sameName(head, "rstr");
}

}  // namespace

std::optional<std::string> findEntryIgnoringCase(const fs::path& folder, const std::string& name) {
    struct stat st {};
    // The exact spelling is tried first with lstat, which accepts a link even when it leads
    // nowhere; only when that fails is the folder listed.
    if (::lstat((folder / name).c_str(), &st) == 0) return name;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    // Of several, the smallest by bytes, as drive paths choose: the listing order decides nothing.
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        // The comparison is by bytes: asked for "WINDOWS" with only "Windows" and "windows"
        // present, "Windows" is chosen because 'W' (0x57) sorts below 'w' (0x77).
        if (sameName(entry->d_name, name) && (!found || entry->d_name < *found))
            found = entry->d_name;
    }
    ::closedir(dir);
    return found;
}

FoundInstallation findWindowsInstallation(const fs::path& root,
                                          const std::optional<std::string>& user) {
    FoundInstallation result;
    std::error_code ec;
    // Made absolute and normalised lexically, so a relative root and ".." steps are resolved
    // without following links.
    const fs::path absolute = fs::absolute(root, ec).lexically_normal();
    if (ec || !fs::is_directory(absolute, ec)) {
        result.error = root.string() + " is not a folder";
        return result;
    }
    WindowsInstallation w;
    // A normalised path ending in a separator has no file name: "/mnt/win/" becomes "/mnt/win", so
    // later joins carry no empty step.
    w.root = absolute.has_filename() ? absolute : absolute.parent_path();
    const auto windows = findEntryIgnoringCase(w.root, "Windows");
    const auto system32 =
        windows ? findEntryIgnoringCase(w.root / *windows, "System32") : std::nullopt;
    const auto config =
        system32 ? findPath(w.root / *windows / *system32, {"config"}) : std::nullopt;
    // Every folder on the way is the partition's own: a link would take the hives, their
    // backups and every change made to them out of the installation.
    for (const auto& [folder, name] :
         {std::pair{windows ? std::optional(w.root / *windows) : std::nullopt, "Windows"},
          std::pair{system32 ? std::optional(w.root / *windows / *system32) : std::nullopt,
                    "Windows\\System32"},
          std::pair{config, "Windows\\System32\\config"}}) {
        // Only folders that were found are checked here; a missing one passes and is reported by
        // the SOFTWARE check below as not a Windows root.
        if (folder && !isPlainFolder(*folder)) {
            result.error = "the Windows installation " + root.string() + " has a link or no " +
                           "folder at " + name + ": its hives are taken only from inside it";
            return result;
        }
    }
    const auto software = config ? findEntryIgnoringCase(*config, "SOFTWARE") : std::nullopt;
    const auto system = config ? findEntryIgnoringCase(*config, "SYSTEM") : std::nullopt;
    // SOFTWARE is checked before SYSTEM, so a folder with neither is reported as not a Windows
    // root, not as missing SYSTEM.
    if (!software || !isPlainFile(*config / *software)) {
        result.error = root.string() +
                       " is not the root of a Windows installation: it has no "
                       "Windows\\System32\\config\\SOFTWARE";
        return result;
    }
    if (!system || !isPlainFile(*config / *system)) {
        result.error = "the Windows installation " + root.string() +
                       " has no registry hive Windows\\System32\\config\\SYSTEM";
        return result;
    }
    w.windowsName = *windows;
    w.systemName = *system32;
    w.software = *config / *software;
    w.system = *config / *system;

    const std::vector<Profile> all = profiles(w.root);
    std::vector<const Profile*> choices;
    for (const Profile& p : all) {
        // With a user named, each profile matching that name ignoring case is a choice, shared
        // ones included; without one, each profile that is not shared. `w.users` holds only the
        // non-shared names either way.
        if (user ? sameName(p.name, *user) : !isSharedProfile(p.name)) choices.push_back(&p);
        if (!isSharedProfile(p.name)) w.users.push_back(p.name);
    }
    // No choice is an error only when a user was asked for; without one, the installation is still
    // returned with an empty `user` and no `userHive`.
    if (user && choices.empty()) {
        result.error = "the Windows installation has no user " + *user + " with an NTUSER.DAT" +
                       (w.users.empty() ? std::string() : "; its users: " + joined(w.users));
        return result;
    }
    // More than one choice fails in both cases: two non-shared profiles with no user given, or the
    // named user present under both Users and Documents and Settings.
    if (choices.size() > 1) {
        result.error = "the Windows installation has several users: " + joined(w.users) +
                       "; choose one with --user NAME";
        result.users = w.users;
        return result;
    }
    if (!choices.empty()) {
        w.user = choices.front()->name;
        w.userHive = choices.front()->hive;
    }
    // Run only on success, so the read-only fields are filled only for an installation that is
    // returned.
    checkChangeable(w);
    result.installation = std::move(w);
    return result;
}

void checkChangeable(WindowsInstallation& w) {
    struct statvfs vfs {};
    // A failing statvfs is not taken as read-only. The mount flag is checked first and returns, so
    // at most one reason is given.
    if (::statvfs(w.root.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) {
        w.readOnlyReason = "the partition is mounted read-only";
        w.readOnlySolution = "SOLUTION: Mount the partition read-write and scan again.";
        return;
    }
    // Checked only on a partition that is not mounted read-only; a missing hiberfil.sys, or one
    // without an image signature, leaves the installation changeable.
    if (auto hiberfil = findEntryIgnoringCase(w.root, "hiberfil.sys");
        hiberfil && holdsHibernationImage(w.root / *hiberfil)) {
        w.readOnlyReason =
            "its Windows is hibernated or was shut down with fast start-up (hiberfil.sys holds "
            "a hibernation image), and would undo every change when it resumes";
        w.readOnlySolution =
            "SOLUTION: Start Windows, shut it down fully (fast start-up off, or Shift with Shut "
            "down), then scan again.";
    }
}

}  // namespace velmora::platform
