// SPDX-License-Identifier: GPL-3.0-or-later
// velmora: the program without windows. A run that shows windows is handed to velmora-gui.

#include "app/programmain.h"

int main(int argc, char** argv) {
    return velmora::programMain(argc, argv, velmora::startWindowsProgram);
}
