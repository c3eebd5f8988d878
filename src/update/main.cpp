// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-update: brings a prefix's trojan database up to date from the mirrors the options
// name, accepting only a database signed with a trusted key.

#include "update/updatemain.h"

int main(int argc, char** argv) {
    return velmora::runUpdater(velmora::parseUpdateCommandLine(argc, argv));
}
