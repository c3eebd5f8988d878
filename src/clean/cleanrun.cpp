// A clean run: the registry changes of every trojan cleaned go into one batch, so that each
// registry file is read once and written once however many instructions touch it.

#include "app/program.h"

namespace velmora {

void Program::beginCleanRun() {
    deferredProblems_.clear();
    registry().beginBatch();
}

void Program::deferRegistryProblem(platform::RegRoot root, std::vector<std::string> block) {
    deferredProblems_.emplace_back(root, std::move(block));
}

void Program::endCleanRun() {
    const platform::Registry::BatchResult result = registry().commitBatch();
    for (const auto& [root, block] : deferredProblems_) {
        if (result.of(root) == platform::RegStatus::Ok) continue;
        if (scandlg) scandlg->addproblem(block);
    }
    if (result.machine != platform::RegStatus::Ok || result.user != platform::RegStatus::Ok)
        WriteLog("CLEAN: The registry changes of this clean could not all be written.");
    deferredProblems_.clear();
}

}  // namespace velmora
