// SPDX-License-Identifier: GPL-3.0-or-later
// The progress line a quiet scan draws on a terminal.

#include <gtest/gtest.h>

#include "ui/headlessui.h"

namespace velmora {
namespace {

TEST(ProgressLineTest, CountsRateTimeLeftAndFolder) {
    struct Case {
        long done, total;
        double seconds;
        const char* item;
        size_t width;
        const char* line;
    };
    const Case cases[] = {
        // No rate before the first second, none from nothing done.
        {5, 10, 0.5, "C:\\x", 99, "5 of 10 files, C:\\x"},
        {0, 10, 3, "", 99, "0 of 10 files"},
        {300, 1500, 2, "Z:\\usr", 99, "300 of 1500 files, 150 files/s, 0:08 left, Z:\\usr"},
        {9000, 99000, 10, "", 99, "9000 of 99000 files, 900 files/s, 1:40 left"},
        {10, 10, 2, "", 99, "10 of 10 files, 5 files/s"},
        // A name cannot move the cursor or clear the screen.
        {1, 2, 0, "Z:\\a\033[2Jb", 99, "1 of 2 files, Z:\\a\\x1b[2Jb"},
        // One line, never wrapped.
        {1, 2, 0, "Z:\\a long folder name", 20, "1 of 2 files, Z:\\a l"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(progressLine(c.done, c.total, c.seconds, c.item, c.width), c.line) << c.line;
    }
}

}  // namespace
}  // namespace velmora
