// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-gui: the program with its windows.

#include "app/programmain.h"
#include "gui/windowedsession.h"

int main(int argc, char** argv) {
    return velmora::programMain(argc, argv, velmora::gui::runWindowedSession);
}
