// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windowssession.h"

#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "environment/paths.h"
#include "environment/windowsinstallation.h"
#include "platform/ownership.h"
#include "registry/hiveregistry.h"
#include "settings/options.h"

namespace fs = std::filesystem;

namespace velmora {

namespace {

// One folder per installation, named after its mount point, so that its locks are shared by
// every Velmora process that looks after it.
std::string folderName(const fs::path& root) {
    // The same mount-point string always gives the same name, so every process looking after one
    // installation finds the same folder.
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : root.string()) hash = (hash ^ c) * 1099511628211ull;
    char name[40];
    // "installation-" plus sixteen hex digits and the terminating null fit in 40 characters.
    std::snprintf(name, sizeof name, "installation-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

// Points `link` at `target`, replacing a link that points elsewhere.
bool placeLink(const fs::path& target, const fs::path& link) {
    std::error_code ec;
    // A link already pointing at the target is left untouched.
    if (fs::is_symlink(link, ec) && fs::read_symlink(link, ec) == target) return true;
    // The new link is made under a ".new" name and renamed over the old one, so the link is
    // replaced in one step; a leftover ".new" is removed first, since creating the link fails on
    // an existing name.
    fs::path temp = link;
    temp += ".new";
    fs::remove(temp, ec);
    fs::create_directory_symlink(target, temp, ec);
    if (!ec) platform::adoptParentOwner(temp);
    if (!ec) fs::rename(temp, link, ec);
    return !ec;
}

// Compares whole path components after resolving both paths, so "/mnt/win/x" is inside "/mnt/win"
// but "/mnt/windows" is not.
bool isInside(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(path, ec);
    const fs::path f = fs::weakly_canonical(folder, ec);
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // the trailing separator of "dir/"
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

std::vector<std::string> notesOf(const platform::WindowsInstallation& w,
                                 platform::HiveRegistry& hives) {
    // The first note always describes the installation, naming its user or saying that
    // HKEY_CURRENT_USER is empty.
    std::vector<std::string> notes;
    notes.push_back("Windows installation: " + w.root.string() + " is drive C:" +
                    (w.user.empty()
                         ? std::string(", with no user profile: HKEY_CURRENT_USER is empty")
                         : ", user " + w.user));
    if (!w.readOnlyReason.empty()) {
        notes.push_back("The Windows installation is scanned but nothing on it is changed: " +
                        w.readOnlyReason + ".");
        // A read-only installation gets no notes about individual roots: nothing on it is changed
        // anyway.
        return notes;
    }
    for (const platform::RegRoot root :
         {platform::RegRoot::LocalMachine, platform::RegRoot::CurrentUser}) {
        // Without a user profile there is no HKEY_CURRENT_USER to report on.
        if (root == platform::RegRoot::CurrentUser && w.user.empty()) continue;
        const std::string reason = hives.unchangeableReason(root);
        if (!reason.empty())
            notes.push_back("The entries of " + std::string(platform::regRootName(root)) +
                            " cannot be cleaned: " + reason + ".");
    }
    return notes;
}

}  // namespace

OpenedWindows openWindowsInstallation(const fs::path& root, const std::optional<std::string>& user,
                                      const fs::path& givenPrefix) {
    OpenedWindows result;
    std::error_code ec;
    // Made absolute so that the folder names and links built from it do not depend on the working
    // directory.
    const fs::path linuxPrefix = fs::absolute(givenPrefix, ec);
    platform::FoundInstallation found = platform::findWindowsInstallation(root, user);
    if (!found.installation) {
        result.error = found.error;
        return result;
    }
    const platform::WindowsInstallation& w = *found.installation;

    // The program folder (database, logs) is found through the Linux-side prefix's drive C:.
    const auto programFolder =
        platform::hostPath(platform::Prefix(linuxPrefix), platform::kProgramDirectory);
    if (!programFolder) {
        result.error = "the prefix " + linuxPrefix.string() + " has no drive C:";
        return result;
    }
    // The session's database and logs must be written on the Linux side, never onto the
    // installation being examined.
    if (isInside(*programFolder, w.root)) {
        result.error = "the program folder of the prefix " + linuxPrefix.string() +
                       " lies on the Windows partition: choose a prefix on the Linux side with "
                       "--prefix";
        return result;
    }

    // Lays out the installation's own prefix: dosdevices/c: points at the partition root,
    // dosdevices/z: at "/", and temp holds the temporary folder.
    const fs::path folder = linuxPrefix / "windows-installations" / folderName(w.root);
    platform::createFolders(folder / "dosdevices", ec);
    if (!ec) platform::createFolders(folder / "temp", ec);
    if (ec || !placeLink(w.root, folder / "dosdevices" / "c:") ||
        !placeLink("/", folder / "dosdevices" / "z:")) {
        result.error = "cannot lay out " + folder.string() + ": " + ec.message();
        return result;
    }
    const platform::Prefix bare(folder);
    // Both paths are taken in the new prefix, so the program folder, outside the installation,
    // comes out under Z:.
    const auto localpath = platform::windowsPath(bare, *programFolder);
    const auto temp = platform::windowsPath(bare, folder / "temp");
    if (!localpath || !temp) {
        result.error = "the program folder " + programFolder->string() +
                       " has no Windows path (a name holds a backslash)";
        return result;
    }

    auto settings = std::make_unique<platform::Registry>(platform::Prefix(linuxPrefix));
    // The hives get a raw pointer to settings for Velmora's options key; both end up in the same
    // environment, so settings lives as long as the registry that uses it.
    auto hives = std::make_unique<platform::HiveRegistry>(
        platform::HiveFiles{w.software, w.system, w.userHive, folder, w.readOnlyReason},
        settings.get(), kVelmoraKey);
    // The temporary folder is given with a trailing backslash, as localpath is.
    platform::OfflineWindows offline{w.windowsDirectory(), w.systemDirectory(), *temp + "\\",
                                     w.readOnlyReason,     w.readOnlySolution,  notesOf(w, *hives)};
    result.environment = WindowsEnvironment{
        platform::Prefix(folder, std::move(offline)), std::move(settings),
        std::make_unique<platform::Registry>(std::move(hives)), *localpath + "\\", w.user};
    return result;
}

}  // namespace velmora
