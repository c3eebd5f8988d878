// SPDX-License-Identifier: GPL-3.0-or-later
// The file filter: which files met by a walk are fingerprinted.

#include <unistd.h>

#include "components/fileiterator.h"
#include "components/systeminfo.h"
#include "environment/windowsfiles.h"
#include "platform/files.h"
#include "scan/scanengine.h"

namespace velmora {

// Only the part after the last backslash is looked up, and a path without one is taken whole; the
// lookup is exact, so with the lowered path from admit only lower-case keys can match.
bool ScanEngine::isexception(std::string_view path) const {
    const size_t slash = path.rfind('\\');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The set is keyed by strings: the name goes through a buffer kept for the purpose, so
    // that the walk's files cost no allocation here.
    exceptionKey_.assign(name);
    return exceptions_.count(exceptionKey_) != 0;
}

// Matches in both directions: an entry inside the text, or the text inside an entry. So "temp"
// ignores the folder "c:\temp\", and the extension ".ex" would be ignored by the entry ".exe".
// Empty text or entries never match.
bool ScanEngine::isignored(std::string_view text) const {
    if (text.empty()) return false;
    for (const std::string& entry : options_.ignore) {
        if (entry.empty()) continue;
        if (text.find(entry) != std::string_view::npos || entry.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// An exact comparison that includes the dot, as in ".exe".
bool ScanEngine::isscanextension(std::string_view extension) const {
    for (const std::string& entry : extensionlist_) {
        if (entry == extension) return true;
    }
    return false;
}

// A file that cannot be opened or gives fewer than two bytes is not taken as MZ.
bool ScanEngine::ismzfile(const std::string& path) {
    const platform::UniqueFd fd = openScanned(path);
    char head[2];
    return fd.valid() && ::read(fd.get(), head, 2) == 2 && head[0] == 'M' && head[1] == 'Z';
}

bool ScanEngine::admit(const std::string& fileName) {
    // The check is reset for every file, so that the previous file's check never carries over to
    // this one.
    pendingCheck_ = HeadCheck::Always;
    ++counts_.scancount;
    observer_.progressStep();
    if (counts_.scancount % 10 == 0) processMessages();  // also the elapsed-time tick
    try {
        lowerName_.assign(fileName);
        // Only ASCII letters are lowered; other bytes pass unchanged.
        for (char& c : lowerName_) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        const std::string_view lower = lowerName_;
        const size_t slash = lower.rfind('\\');
        const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
        // A dot before the name belongs to a folder: "c:\a.b\file" has no extension.
        const size_t dot = lower.rfind('.');
        const std::string_view extension = dot == std::string_view::npos || dot < nameStart
                                               ? std::string_view()
                                               : lower.substr(dot);
        const std::string_view name = lower.substr(nameStart);
        const std::string_view folder = lower.substr(0, nameStart);

        if (isexception(lower) || isignored(lower) || isignored(extension) || isignored(name) ||
            isignored(folder)) {
            return false;
        }
        if (isscanextension(extension)) return true;
        // An archive reports its own findings; scanarchive returns false, so the file itself goes
        // on to the stealth check.
        if (options_.scanzips) scanarchive(fileName);
        if (options_.scanstealth) {
            // A pooled walk looks at the head where it fingerprints, with one read.
            switch (SystemInfo->OSPlatformID()) {
                // In a pooled walk the file is accepted here and pendingCheck_ tells the worker
                // which header to require.
                case 1:
                    pendingCheck_ = HeadCheck::IfMz;
                    return walkPool_ || ismzfile(fileName);
                case 2:
                    pendingCheck_ = HeadCheck::IfMzOrElf;
                    return walkPool_ || isBinaryExecutable(fileName);
                default:
                    break;
            }
        }
        return false;
    } catch (...) {
        return false;
    }
}

void ScanEngine::FileIteratorAddFile(const std::string& fileName) {
    // Pooled files are delivered later in submission order; otherwise the file is scanned at once
    // on this thread.
    if (walkPool_) {
        submitPooled(fileName);
    } else {
        scanfile(fileName);
    }
}

}  // namespace velmora
