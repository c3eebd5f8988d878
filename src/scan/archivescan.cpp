// SPDX-License-Identifier: GPL-3.0-or-later
// Archive members: unpacked into a temporary folder, fingerprinted, reported under the archive.

#include <cerrno>

#include "environment/paths.h"
#include "environment/windowsfiles.h"
#include "platform/files.h"
#include "scan/archivekit.h"
#include "scan/scanengine.h"

namespace velmora {

namespace {

// The next number from 0 to 998 of the linear congruential generator that names extraction
// folders: seed := seed * 134775813 + 1 (mod 2^32), number := seed * 999 div 2^32. Never seeded
// from the clock, so the first folder of every run is vr$1001.
uint32_t nextTempNumber(uint32_t& seed) {
    seed = seed * 134775813u + 1u;
    return static_cast<uint32_t>((static_cast<uint64_t>(seed) * 999u) >> 32);
}

}  // namespace

void ScanEngine::archiveProgressed(ArchiveExtractor& extractor, int byFile, int byArchive) {
    observer_.archiveProgress(byArchive);
    if (byFile == 100) ++counts_.scancount;
    processMessages();
    if (cancelled_) {
        extractor.cancel();
        observer_.archiveShown(false);
    }
}

// A member held open elsewhere can keep the folder: a few more tries, then a line in the
// session log, and the scan goes on.
void ScanEngine::removeExtractionFolder(const std::string& folder) {
    for (int attempt = 1; isfolder(folder); ++attempt) {
        removetempfolder(folder);
        if (!isfolder(folder)) break;
        if (attempt == kTempFolderRemovals) {
            WriteLog("Could not remove the temporary folder " + folder + ".");
            break;
        }
        platform::sleepMs(kTempFolderRetryMs);
    }
}

// "No trojans were detected." must not cover an archive that was only partly examined.
void ScanEngine::reportShortfalls(const ArchiveExtractor& extractor, const std::string& path) {
    if (extractor.shortfalls().empty() || extractor.cancelled()) return;
    std::string why;
    for (const std::string& shortfall : extractor.shortfalls())
        why += (why.empty() ? "" : "; ") + shortfall;
    WriteLog("Archive " + path + " was only partly examined: " + why + ".");
    observer_.problem({path, "PROBLEM: This archive was only partly examined: " + why + ".",
                       "SOLUTION: Unpack the archive and scan its files, or inspect it manually."});
}

void ScanEngine::unpackAndLookUp(ArchiveExtractor& extractor, const std::string& path) {
    const std::string folder = maketempfolder();
    const auto hostFolder = platform::hostPath(prefix(), folder);
    if (folder.empty() || !hostFolder) {
        WriteLog("Cannot look inside archive " + path + ": no temporary folder could be created.");
        return;
    }
    extractor.extractFolder = *hostFolder;
    long n = 0;
    int index = -1;
    try {
        n = extractor.Extract();
        counts_.filecount += n;
        if (scanextracted(folder, index) && index >= 0) reportFound(index, path);
    } catch (...) {
        // A damaged archive or a failed lookup: the folder still goes.
        extractor.fellShort("it could not be unpacked");
    }
    reportShortfalls(extractor, path);
    removeExtractionFolder(folder);
    counts_.scancount += n;
}

std::string ScanEngine::maketempfolder() {
    std::string temp = platform::tempFolder(prefix());
    if (temp.empty() || temp.back() != '\\') temp += '\\';
    std::string name = temp + "vr$" + std::to_string(1001 + nextTempNumber(tempNameSeed_));
    for (int draw = 0; draw < kTempNameDraws; ++draw) {
        // A name that exists, in any case and of any kind, is never used or followed.
        if (!isfolder(name)) {
            errno = 0;
            if (platform::createFolderExclusive(prefix(), name)) return name;
            // A full or read-only temporary folder takes no name at all.
            if (errno != EEXIST) return {};
        }
        name = temp + "vr" + std::to_string(1001 + nextTempNumber(tempNameSeed_));
    }
    return {};
}

bool ScanEngine::scanextracted(const std::string& folder, int& index) {
    const auto host = platform::hostPath(prefix(), folder);
    if (!host) return false;
    bool found = false;
    platform::DirSearch search(*host);
    platform::DirEntry entry;
    while (search.next(entry)) {
        if ((entry.attr & platform::kAttrDirectory) || entry.size == 0) continue;
        if (!makefingerprint(folder + "\\" + entry.name)) continue;
        for (int i = 0; i < trojans_.count(); ++i) {
            if (trojans_.trojan[i].fingerprints.holdsBeforeEmpty(fingerprinttext_)) {
                index = i;
                found = true;
            }
        }
    }
    return found;
}

void ScanEngine::removetempfolder(const std::string& folder) {
    platform::removeTree(prefix(), folder);
}

bool ScanEngine::scanarchive(const std::string& path) {
    try {
        // Most files a walk hands over are no archive: the folder's cached host path serves
        // the look at their head, and the full path lookup is left to archives.
        const ArchiveKind kind = detectArchive(openScanned(path).get());
        observer_.archiveProgress(0);
        const std::unique_ptr<ArchiveExtractor> extractor = makeExtractor(kind);
        if (!extractor) return false;
        // An archive reports on its own: the files before it come first.
        settlePending();
        const auto host = platform::hostPath(prefix(), path);
        if (!host) return false;
        if (const std::string missing = extractor->missingProgram(); !missing.empty()) {
            WriteLog("Cannot look inside " + std::string(archiveKindName(kind)) + " archive " +
                     path + ": the " + missing + " program is not installed.");
            return false;
        }
        // With hidden executables sought, every member is unpacked.
        extractor->patterns =
            options_.scanstealth ? std::vector<std::string>{"*.*"} : archivepatterns_;
        observer_.archiveShown(true);
        extractor->archiveFile = *host;
        extractor->OnBegin = [this, &path](const std::string& FN) {
            observer_.archiveMember(path, FN);
        };
        extractor->OnProgress = [this, &extractor](int byFile, int byArchive) {
            archiveProgressed(*extractor, byFile, byArchive);
        };
        unpackAndLookUp(*extractor, path);
    } catch (...) {
        // Any failure ends the archive silently.
    }
    observer_.archiveShown(false);
    return false;
}

}  // namespace velmora
