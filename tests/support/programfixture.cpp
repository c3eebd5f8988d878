// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/programfixture.h"

#include "environment/prefix.h"
#include "log/logmaintenance.h"
#include "platform/textlines.h"

namespace velmora::test {

// registry is built from env.prefix(). This works because env is declared before registry and so
// is made first.
ProgramFixture::ProgramFixture() : registry(env.prefix()) {
    // Quiet and quick: no splash and its two-second wait.
    env.setRegistryString(platform::RegRoot::CurrentUser, kOptionsKey, "splash", "0");
}

ProgramFixture::~ProgramFixture() = default;

// The database goes into the program folder on the prefix, as velmora.vdb.
void ProgramFixture::installDatabase(const std::vector<TestTrojan>& trojans) {
    writeTrojanDatabase(env.host(std::string(platform::kProgramDirectory) + "velmora.vdb"),
                        trojans);
}

// Replaces any program made before. The registry, clock and UI it is given are declared before
// program, so they outlive it.
Program& ProgramFixture::makeProgram(const RunRequest& request) {
    ProgramSetup setup{env.prefix(), platform::kProgramDirectory, "morvatesk", request};
    program = std::make_unique<Program>(std::move(setup), registry, clock, ui);
    return *program;
}

Program& ProgramFixture::start(const RunRequest& request) {
    makeProgram(request).initTimer();
    return *program;
}

// Needs a program. The options are copied, changed and handed back whole.
void ProgramFixture::changeOptions(const std::function<void(optionsrec&)>& change) {
    optionsrec options = program->options();
    change(options);
    program->changeOptions(options);
}

// Empty when the program has written no log yet.
std::string ProgramFixture::logText() const {
    const std::string file = std::string(platform::kProgramDirectory) + "logfile.txt";
    return env.exists(file) ? env.readFile(file) : std::string();
}

std::vector<std::string> ProgramFixture::logLines() const {
    return sessionLogLines(env);
}

}  // namespace velmora::test
