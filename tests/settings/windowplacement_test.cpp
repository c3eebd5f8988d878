// SPDX-License-Identifier: GPL-3.0-or-later
// Window placements stored under the program's key and read back.

#include <gtest/gtest.h>

#include "registry/registry.h"
#include "settings/windowplacement.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

using platform::RegRoot;

class WindowPlacementTest : public ::testing::Test {
  protected:
    WindowPlacementTest() : registry(env.prefix()) {}
    std::optional<std::string> stored(const std::string& form, const char* name) {
        return registry.readString(RegRoot::CurrentUser,
                                   "\\Software\\Kestrova Development\\Velmora\\" + form, name);
    }
    void put(const std::string& form, const char* name, const std::string& value) {
        env.setRegistryString(RegRoot::CurrentUser,
                              "\\Software\\Kestrova Development\\Velmora\\" + form, name, value);
    }

    TestPrefix env;
    platform::Registry registry;
    const Placement designed{{100, 80, 414, 326}, kWindowNormal};
};

TEST_F(WindowPlacementTest, FirstRunKeepsTheDesignAndTheEndStoresEverything) {
    EXPECT_EQ(restorePlacement(registry, kMainWindowPlacement, designed), designed);
    ASSERT_TRUE(storePlacement(registry, kMainWindowPlacement, {{10, 20, 500, 400}, 0}));
    EXPECT_EQ(stored("velmoraform", "Left"), "10");
    EXPECT_EQ(stored("velmoraform", "Top"), "20");
    EXPECT_EQ(stored("velmoraform", "Width"), "500");
    EXPECT_EQ(stored("velmoraform", "Height"), "400");
    EXPECT_EQ(stored("velmoraform", "WindowState"), "0");
    EXPECT_EQ(restorePlacement(registry, kMainWindowPlacement, designed),
              (Placement{{10, 20, 500, 400}, 0}));
}

TEST_F(WindowPlacementTest, StoredValuesAreCheckedOnTheWayIn) {
    put("velmoraform", "WindowState", "2");  // maximising is not allowed there
    put("velmoraform", "Width", "0");        // a size of 0 or less is no size
    put("velmoraform", "Height", "-40");
    put("velmoraform", "Left", "abc");  // not a number: the designed place
    put("velmoraform", "Top", "$20");
    EXPECT_EQ(restorePlacement(registry, kMainWindowPlacement, designed),
              (Placement{{100, 32, 414, 326}, kWindowNormal}));
}

TEST_F(WindowPlacementTest, TheTrojanListKeepsOnlyItsPlace) {
    ASSERT_TRUE(storePlacement(registry, kTrojanListPlacement, {{5, 6, 300, 200}, 0}));
    EXPECT_EQ(stored("tlist", "Left"), "5");
    EXPECT_EQ(stored("tlist", "Width"), std::nullopt);
    EXPECT_EQ(stored("tlist", "WindowState"), std::nullopt);
}

TEST_F(WindowPlacementTest, WithoutPositioningOnlyTheSizeTravels) {
    ASSERT_TRUE(storePlacement(registry, kScanDialogPlacement, {{300, 200, 391, 341}, 0}));
    // Where windows place themselves, 0,0 is what the program is told: never stored.
    ASSERT_TRUE(storePlacement(registry, kScanDialogPlacement, {{0, 0, 450, 360}, 0}, false));
    EXPECT_EQ(stored("scandlg", "Left"), "300");
    EXPECT_EQ(stored("scandlg", "Width"), "450");
    EXPECT_EQ(restorePlacement(registry, kScanDialogPlacement, designed, false),
              (Placement{{100, 80, 450, 360}, 0}));
}

TEST(KeepOnScreenTest, MovesBackFromEveryEdge) {
    const WindowRect screen{0, 0, 1024, 768};
    struct Case {
        WindowRect in, out;
    };
    const Case cases[] = {
        {{2000, 10, 414, 326}, {610, 10, 414, 326}},  // right of the screen
        {{10, -50, 414, 326}, {10, 0, 414, 326}},     // above it
        {{10, 700, 414, 326}, {10, 442, 414, 326}},   // below it
        {{-5, 5, 2000, 1000}, {0, 0, 2000, 1000}},    // larger: at the left and top edges
        {{50, 60, 414, 326}, {50, 60, 414, 326}},     // on it already
    };
    for (const Case& c : cases) EXPECT_EQ(keepOnScreen(c.in, screen), c.out);
    // A second screen to the right keeps a window there.
    EXPECT_EQ(keepOnScreen({3000, 10, 400, 300}, {1024, 0, 1280, 1024}),
              (WindowRect{1904, 10, 400, 300}));
}

}  // namespace
}  // namespace velmora::test
