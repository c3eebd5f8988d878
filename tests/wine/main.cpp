// SPDX-License-Identifier: GPL-3.0-or-later
// The Wine tests' entry: without Wine every test skips with the reason, and the program ends
// with code 77 so that ctest reports the run as skipped rather than passed.

#include <gtest/gtest.h>

#include <iostream>

#include "wine.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::string why;
    if (result == 0 && !velmora::test::Wine::find(&why)) {
        std::cout << "Wine tests skipped: " << why << std::endl;
        return 77;
    }
    return result;
}
