// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/programcleanfixture.h"

namespace velmora::test {

// The Windows version is set on the prefix before the program object is made, so the program sees
// it from the start. Logging goes to logfile.txt in the program folder, where logText reads it.
Program& ProgramCleanFixture::prepare(std::string_view wineVersion) {
    env.setWindowsVersion(wineVersion);
    Program& p = makeProgram();
    changeOptions([](optionsrec& options) {
        options.logoptions.log = true;
        options.logoptions.filename = std::string(platform::kProgramDirectory) + "logfile.txt";
    });
    // addEntry dereferences this dialog, so prepare must run before it.
    p.scanCommands().scandlg = std::make_unique<Tscandlg>();
    return p;
}

tcleanlistrec& ProgramCleanFixture::addEntry(const std::string& name, std::vector<tcleanrec> items,
                                             bool remote) {
    return listForCleaning(program->cleaner(), *program->scanCommands().scandlg, name,
                           std::move(items), remote);
}

// Read from the fixture's registry, the one the program writes to.
std::string ProgramCleanFixture::pendingRenames() {
    return pendingRenamesIn(registry);
}

}  // namespace velmora::test
