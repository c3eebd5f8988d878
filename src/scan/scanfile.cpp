// SPDX-License-Identifier: GPL-3.0-or-later
// Fingerprinting a file and looking it up in the trojan table.

#include <algorithm>

#include "environment/windowsfiles.h"
#include "platform/files.h"
#include "scan/fingerprint.h"
#include "scan/scanengine.h"

namespace velmora {

bool ScanEngine::makefingerprint(const std::string& path) {
    const platform::UniqueFd fd = openScanned(path);
    if (!fd.valid()) {
        observer_.problem({path, "PROBLEM: Could not scan this file.",
                           "SOLUTION: Inspect the file manually or ask for help."});
        return false;
    }
    auto fingerprint = fingerprintOfFd(fd.get());
    if (!fingerprint) return false;
    fingerprinttext_ = std::move(*fingerprint);
    return true;
}

void ScanEngine::scanfile(const std::string& path) {
    settlePending();
    fingerprintAndLookUp(path);
}

void ScanEngine::fingerprintAndLookUp(const std::string& path) {
    if (!makefingerprint(path)) return;
    // The index gives the trojan of every matching slot in the order of the walk over all
    // trojans and their slots: the same reports in the same order.
    lookup_.forEachMatch(fingerprinttext_,
                         [&](int trojanIndex) { reportFound(trojanIndex, path); });
}

std::vector<int> ScanEngine::check(const std::string& path) {
    std::vector<int> found;
    checkFound_ = &found;
    try {
        if (admit(path)) scanfile(path);
    } catch (...) {
        checkFound_ = nullptr;
        throw;
    }
    checkFound_ = nullptr;
    return found;
}

void ScanEngine::reportFound(int trojanIndex, const std::string& path) {
    if (checkFound_ &&
        std::find(checkFound_->begin(), checkFound_->end(), trojanIndex) == checkFound_->end())
        checkFound_->push_back(trojanIndex);
    observer_.trojanFound(trojanIndex, path);
}

void ScanEngine::buildLookup() {
    lookup_.build(trojans_);
    exceptions_.clear();
    exceptions_.insert(exceptionlist_.begin(), exceptionlist_.end());
}

void ScanEngine::scanChecked(const std::string& path, HeadCheck check) {
    if (check == HeadCheck::IfMz && !ismzfile(path)) return;
    if (check == HeadCheck::IfMzOrElf && !isBinaryExecutable(path)) return;
    fingerprintAndLookUp(path);
}

}  // namespace velmora
