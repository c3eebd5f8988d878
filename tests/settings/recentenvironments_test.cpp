// SPDX-License-Identifier: GPL-3.0-or-later
// The environments the File menu offers again: newest first, each once, a short list, and a
// file that is damaged or names what cannot be kept never spoils it.

#include "settings/recentenvironments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/tempfolder.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

using ::testing::ElementsAre;

RecentEnvironment prefixAt(const std::string& path) {
    return {path, {}, {}};
}

TEST(RecentEnvironments, NewestFirstEachOnceAndAShortList) {
    TempFolder folder;
    const auto file = folder.path() / "velmora/recent-environments";
    EXPECT_TRUE(loadRecentEnvironments(file).empty());
    const RecentEnvironment windows{"/home/a/.wine", "/mnt/win", "Bob"};
    ASSERT_TRUE(rememberEnvironment(file, prefixAt("/p/1")));
    ASSERT_TRUE(rememberEnvironment(file, windows));
    ASSERT_TRUE(rememberEnvironment(file, prefixAt("/p/2")));
    ASSERT_TRUE(rememberEnvironment(file, prefixAt("/p/1")));
    EXPECT_THAT(loadRecentEnvironments(file),
                ElementsAre(prefixAt("/p/1"), prefixAt("/p/2"), windows));
    // The same installation for another user is another environment.
    ASSERT_TRUE(rememberEnvironment(file, {"/home/a/.wine", "/mnt/win", "alice"}));
    EXPECT_EQ(loadRecentEnvironments(file).size(), 4u);
    for (int i = 3; i < 10; ++i)
        ASSERT_TRUE(rememberEnvironment(file, prefixAt("/p/" + std::to_string(i))));
    const auto list = loadRecentEnvironments(file);
    ASSERT_EQ(list.size(), kMaxRecentEnvironments);
    EXPECT_EQ(list.front(), prefixAt("/p/9"));
}

TEST(RecentEnvironments, DamagedLinesAndUnkeepableNamesAreLeftOut) {
    TempFolder folder;
    const auto file = folder.path() / "recent";
    writeHostFile(file,
                  "prefix\t/good\n"
                  "prefix\trelative/path\n"
                  "windows\t/mnt/w\n"
                  "nonsense\n"
                  "windows\t/mnt/w\t\t/home/a/.wine\n");
    EXPECT_THAT(loadRecentEnvironments(file),
                ElementsAre(prefixAt("/good"), RecentEnvironment{"/home/a/.wine", "/mnt/w", ""}));
    // A tab in a name would make a line of another meaning: not kept, nothing lost.
    ASSERT_TRUE(rememberEnvironment(file, prefixAt("/bad\tname")));
    ASSERT_TRUE(rememberEnvironment(file, prefixAt("/bad\nname")));
    EXPECT_EQ(loadRecentEnvironments(file).size(), 2u);
}

}  // namespace
}  // namespace velmora::test
