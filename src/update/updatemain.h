// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The velmora-update program: its command line read into a request, and the run it asks
// for on the prefix's database, one updater per prefix at a time.

#include <filesystem>
#include <optional>
#include <string>

#include "update/updater.h"

namespace velmora {

struct UpdateRequest {
    std::optional<std::filesystem::path> prefix;  // --prefix; else the prefix by default
    UpdateMode mode = UpdateMode::Update;         // --check, --rollback
    bool silent = false;                          // no progress, only the result
    bool machine = false;                         // progress as lines for the updater's window
    bool help = false;
    bool version = false;
    std::string error;  // set when an argument cannot be used; names it
};

// Reads the arguments. The first of --help, --version and an argument that cannot be used
// ends the reading: what follows it is not looked at.
UpdateRequest parseUpdateCommandLine(int argc, char** argv);

// Does what the request asks and gives the exit status: kUpdateOk (updated, already
// current, or help and version), kUpdateUnreachable (no mirror could be reached) or
// kUpdateRefused (a database was refused, the arguments could not be used, another updater
// works on the prefix, or something here failed).
int runUpdater(const UpdateRequest& request);

}  // namespace velmora
