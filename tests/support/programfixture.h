// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A whole program object on a test prefix: registry, settable clock, headless UI, and a
// trojan database in the program folder.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "support/testdatabase.h"
#include "support/testprefix.h"
#include "ui/headlessui.h"

namespace velmora::test {

class ProgramFixture : public ::testing::Test {
  protected:
    ProgramFixture();
    ~ProgramFixture() override;

    // Writes the trojans into C:\Program Files\Velmora\velmora.vdb.
    void installDatabase(const std::vector<TestTrojan>& trojans);
    // Makes the program object for this request (its paths are Windows paths).
    Program& makeProgram(const RunRequest& request = {});
    // makeProgram and the start-up sequence.
    Program& start(const RunRequest& request = {});
    // The texts of the session log's lines, without their time stamps.
    std::vector<std::string> logLines() const;
    std::string logText() const;
    // Changes the program's options as the Options dialog's OK does.
    void changeOptions(const std::function<void(optionsrec&)>& change);

    TestPrefix env;
    platform::Registry registry;
    platform::ManualClock clock;
    HeadlessUi ui;
    std::unique_ptr<Program> program;
};

}  // namespace velmora::test
