// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/session.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// findDataFolder gets the program's own path: it finds nothing while the installed data folder
// lacks velmora.vdb and finds that folder once the file exists, while a program under build/ finds
// build/data.
TEST(DataFolderTest, FoundInTheBuildTreeOrInTheInstallationTheProgramIsIn) {
    // The process id keeps this scratch tree apart from concurrent runs, and remove_all clears
    // whatever an earlier run left.
    const fs::path base =
        fs::temp_directory_path() / ("velmora-data-" + std::to_string(::getpid()));
    fs::remove_all(base);
    const fs::path installed = base / "opt/usr/bin" / VELMORA_INSTALLED_DATA_DIR;
    fs::create_directories(installed);
    EXPECT_EQ(findDataFolder(base / "opt/usr/bin/velmora"), std::nullopt);
    writeHostFile(installed / "velmora.vdb", "db");
    EXPECT_EQ(findDataFolder(base / "opt/usr/bin/velmora"), installed);

    writeHostFile(base / "build/data/velmora.vdb", "db");
    EXPECT_EQ(findDataFolder(base / "build/velmora"), base / "build/data");
    fs::remove_all(base);
}

}  // namespace
}  // namespace velmora::test
