// SPDX-License-Identifier: GPL-3.0-or-later
// Scans of named items: the command line's files and folders, and names dropped on the
// main window.

#include "components/fileiterator.h"
#include "environment/paths.h"
#include "environment/windowsfiles.h"
#include "platform/files.h"
#include "scan/scanengine.h"

namespace velmora {

namespace {

std::string asciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

bool ScanEngine::isfolder(const std::string& path) {
    const auto attr = platform::getAttributes(prefix(), path);
    return attr && (*attr & platform::kAttrDirectory);
}

void ScanEngine::countNamed(const std::string& item) {
    if (isfolder(item)) {
        counter_->SetRootFolder(item);
        counter_->Execute();
    } else {
        ++counts_.filecount;
    }
}

void ScanEngine::scanNamed(const std::string& item, bool yield) {
    observer_.progressStep();
    // A folder is counted by the files its walk scans, not as a file of its own.
    const bool folder = isfolder(item);
    if (!folder) ++counts_.scancount;
    observer_.namedItemBegun(item, counts_);
    if (yield) processMessages();
    if (folder) {
        walker_->SetRootFolder(item);
        runScanWalk();
    } else if (!isexception(asciiLower(platform::namePart(item)))) {
        scanarchive(item);
        scanfile(item);
    }
}

}  // namespace velmora
