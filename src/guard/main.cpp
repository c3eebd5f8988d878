// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-guard: checks files for trojans as they arrive.

#include "guard/guardmain.h"

int main(int argc, char** argv) {
    return velmora::guardMain(argc, argv);
}
