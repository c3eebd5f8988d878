// Fingerprinting a file and looking it up in the trojan table.

#include <array>

#include "app/program.h"
#include "platform/files.h"
#include "scan/fingerprint.h"

namespace velmora {

bool Program::makefingerprint(const std::string& path) {
    const platform::UniqueFd fd = openScanned(path);
    if (!fd.valid()) {
        if (scandlg) {
            scandlg->addproblem({path, "PROBLEM: Could not scan this file.",
                                 "SOLUTION: Inspect the file manually or ask for help."});
        }
        return false;
    }
    auto fingerprint = fingerprintOfFd(fd.get());
    if (!fingerprint) return false;
    fingerprinttext = std::move(*fingerprint);
    return true;
}

void Program::scanfile(const std::string& path) {
    if (!makefingerprint(path)) return;
    // The index lists, for each Fingerprint, the trojan of every matching slot in the order
    // of the walk over all trojans and their slots: the same reports in the same order.
    const auto hits = lookup_.find(fingerprinttext);
    if (hits == lookup_.end()) return;
    for (const int trojanIndex : hits->second) addcleanrecord(trojanIndex, path);
}

void Program::buildLookup() {
    lookup_.clear();
    exceptions_.clear();
    firstFingerprints_.clear();
    for (int i = 0; i < trojans.count(); ++i) {
        if (!trojans.trojan[i].fingerprints.empty()) {
            firstFingerprints_.insert(trojans.trojan[i].fingerprints[0]);
        }
        for (const std::string& fingerprint : trojans.trojan[i].fingerprints) {
            lookup_[fingerprint].push_back(i);
        }
    }
    exceptions_.insert(exceptionlist.begin(), exceptionlist.end());
}

}  // namespace velmora
