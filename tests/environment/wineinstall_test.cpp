// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment/wineinstall.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "environment/paths.h"
#include "environment/windowsfiles.h"
#include "platform/files.h"
#include "support/scopedenv.h"
#include "support/testprefix.h"

namespace fs = std::filesystem;

namespace velmora::platform {
namespace {

using test::ScopedEnv;
using test::writeHostFile;

// The folder is compared after fs::canonical, so the listed folders are expected to be canonical.
// The folder must also exist, because canonical throws if it does not.
bool listed(const std::vector<fs::path>& folders, const fs::path& folder) {
    return std::find(folders.begin(), folders.end(), fs::canonical(folder)) != folders.end();
}

class WineInstallation : public test::PrefixTest {};

// A wine found on PATH counts through the lib and share folders beside its bin folder. The bin
// folder itself does not count.
TEST_F(WineInstallation, FoldersOfAWineOnPathAndOfWinedllpathCount) {
    // A Wine built into a folder of its own: bin/wine, lib/wine, lib/<multiarch>/wine.
    const fs::path root = env.makeFolder("mywine");
    writeHostFile(root / "bin" / "wine", "#!/bin/sh\n");
    fs::permissions(root / "bin" / "wine", fs::perms::owner_all);
    for (const char* folder : {"lib/wine", "lib/x86_64-linux-gnu/wine", "share/wine"})
        fs::create_directories(root / folder);
    const fs::path dlls = env.makeFolder("dlls");
    const char* path = std::getenv("PATH");
    // The test bin folder is put first on PATH, so this wine is the one found.
    ScopedEnv onPath("PATH", (root / "bin").string() + ":" + (path ? path : ""));
    // The relative entry in WINEDLLPATH is expected to be skipped, while the absolute dlls folder
    // is listed.
    ScopedEnv dllPath("WINEDLLPATH", "relative/ignored:" + dlls.string());

    const auto folders = wineInstallationFolders();
    for (const char* folder : {"lib/wine", "lib/x86_64-linux-gnu/wine", "share/wine"})
        EXPECT_TRUE(listed(folders, root / folder)) << folder;
    EXPECT_TRUE(listed(folders, dlls));
    EXPECT_FALSE(listed(folders, root / "bin"));
    // The dlls folder must be listed exactly once, with no duplicate entries.
    EXPECT_EQ(std::count(folders.begin(), folders.end(), fs::canonical(dlls)), 1);
}

TEST_F(WineInstallation, AFileIsInsideByItsFolderNotByWhereALinkPoints) {
    const fs::path wine = env.makeFolder("wine");
    // The sibling's path string begins with the wine folder's path, so a plain string prefix test
    // would wrongly accept its files.
    const fs::path sibling = fs::path(wine.string() + "x");  // shares the name's beginning
    writeHostFile(wine / "x86_64-windows" / "cmd.exe", "MZ");
    writeHostFile(sibling / "cmd.exe", "MZ");
    const fs::path other = env.makeFolder("other");
    fs::create_symlink(wine / "x86_64-windows" / "cmd.exe", other / "link.exe");
    fs::create_directory_symlink(wine, other / "wine-link");
    const std::vector<fs::path> folders = {fs::canonical(wine)};

    EXPECT_TRUE(inWineInstallation(wine / "x86_64-windows" / "cmd.exe", folders));
    // A path that passes through a directory link into the folder counts, because the folder is
    // resolved. A file link elsewhere that points inside the folder does not count.
    EXPECT_TRUE(inWineInstallation(other / "wine-link" / "x86_64-windows" / "cmd.exe", folders));
    // A file that does not exist yet is judged by its folder alone.
    EXPECT_TRUE(inWineInstallation(wine / "new.exe", folders));  // a name that is still free
    EXPECT_FALSE(inWineInstallation(sibling / "cmd.exe", folders));
    EXPECT_FALSE(inWineInstallation(other / "link.exe", folders));
    // A file whose folder is missing is never inside the installation.
    EXPECT_FALSE(inWineInstallation(env.base() / "missing" / "cmd.exe", folders));
}

TEST_F(WineInstallation, DeleteAndMoveRefuseItsFiles) {
    const fs::path wine = env.makeFolder("wine");
    // Naming the folder in WINEDLLPATH makes it an installation folder for this test.
    ScopedEnv dllPath("WINEDLLPATH", wine.string());
    writeHostFile(wine / "cmd.exe", "MZ");
    const std::string cmd = *windowsPath(prefix(), wine / "cmd.exe");
    env.writeFile("C:\\a.exe", "MZ");

    // errno is cleared first so that EACCES can only come from the refused calls.
    errno = 0;
    EXPECT_FALSE(deleteFile(prefix(), cmd));
    EXPECT_EQ(errno, EACCES);
    EXPECT_FALSE(moveFile(prefix(), cmd, "C:\\cmd.exe"));
    EXPECT_EQ(errno, EACCES);
    // A move into the installation is refused just like a move out of it.
    EXPECT_FALSE(moveFile(prefix(), "C:\\a.exe", *windowsPath(prefix(), wine / "a.exe")));
    EXPECT_EQ(errno, EACCES);
    // Neither file was touched by the refused calls.
    EXPECT_TRUE(fs::exists(wine / "cmd.exe"));
    EXPECT_TRUE(env.exists("C:\\a.exe"));
    EXPECT_TRUE(isWineInstallationFile(prefix(), cmd));
    EXPECT_FALSE(isWineInstallationFile(prefix(), "C:\\a.exe"));
}

// The host's own Wine, where installed: Debian keeps its programs below the multiarch folder,
// and /lib reaches them too on a merged /usr. Only looked at, never changed.
TEST_F(WineInstallation, TheHostsWineIsKnownWhereInstalled) {
    const fs::path debian = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/cmd.exe";
    // The test is skipped when the host has no Debian Wine, and it only reads files.
    if (!fs::exists(debian)) GTEST_SKIP() << "no Debian Wine (" << debian << ") on this host";
    const auto folders = wineInstallationFolders();
    EXPECT_TRUE(inWineInstallation(debian, folders));
    // On a merged /usr this path reaches the same file, and it is accepted as inside the
    // installation.
    EXPECT_TRUE(inWineInstallation("/lib/x86_64-linux-gnu/wine/x86_64-windows/cmd.exe", folders));
    EXPECT_TRUE(isWineInstallationFile(prefix(), *windowsPath(prefix(), debian)));
    // A file in the multiarch folder but outside its wine folder is not part of the installation.
    EXPECT_FALSE(inWineInstallation("/usr/lib/x86_64-linux-gnu/libc.so.6", folders));
}

}  // namespace
}  // namespace velmora::platform
