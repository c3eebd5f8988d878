// SPDX-License-Identifier: GPL-3.0-or-later
// The Wine tests' entry: without Wine every test skips with the reason, which ctest shows for
// each of them.

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
