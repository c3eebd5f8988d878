// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A program object ready to clean, for what only the program does with clean runs: naming
// and finishing the unfinished ones, expiring undo records as the session ends.

#include <string>
#include <string_view>
#include <vector>

#include "support/cleanfixture.h"
#include "support/programfixture.h"

namespace velmora::test {

class ProgramCleanFixture : public ProgramFixture {
  protected:
    // The program on a prefix that says it is this Windows version ("win98", "win7").
    Program& prepare(std::string_view wineVersion = "win7");
    tcleanlistrec& addEntry(const std::string& name, std::vector<tcleanrec> items,
                            bool remote = false);
    std::string pendingRenames();
};

}  // namespace velmora::test
