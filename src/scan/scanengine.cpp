// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/scanengine.h"

#include "components/fileiterator.h"
#include "components/systeminfo.h"
#include "scan/processlist.h"

namespace velmora {

ScanEngine::ScanEngine(const platform::Prefix& prefix, const TSystemInfo& systemInfo,
                       platform::Clock& clock, Lists lists, SessionLog& log, ScanObserver& observer)
    : options(lists.options),
      trojans(lists.trojans),
      extensionlist(lists.extensionlist),
      exceptionlist(lists.exceptionlist),
      archivepatterns(lists.archivepatterns),
      prefix_(prefix),
      systemInfo_(systemInfo),
      clock_(clock),
      log_(log),
      observer_(observer) {
    rp = std::make_unique<TRunningProcs>(prefix_);

    filecounter = std::make_unique<TFileIterator>(prefix_);
    filecounter->SetOptions({fiRecurseFolders});
    filecounter->SetSeenFolders(&countedFolders_);
    filecounter->OnAddFile = [this](const std::string&, const TFileInfo&) { filecounterAddFile(); };

    FileIterator = std::make_unique<TFileIterator>(prefix_);
    FileIterator->SetOptions({fiPath, fiRecurseFolders});
    FileIterator->SetSeenFolders(&scannedFolders_);
    // Said once, by the scanning pass: the counting pass skips the same folders silently.
    FileIterator->OnFolderAgain = [this](const std::string& folder, const std::string& first) {
        const std::string before = first.empty() ? "one met before" : first;
        tellInOrder([this, text = "Skipped " + folder + ": the same folder as " + before +
                                  ", scanned once."] { WriteLog(text); });
    };
    FileIterator->OnAddFileQuery = [this](const std::string& name, const TFileInfo&, bool& canAdd) {
        canAdd = admit(name);
    };
    FileIterator->OnAddFile = [this](const std::string& name, const TFileInfo&) {
        FileIteratorAddFile(name);
    };
    FileIterator->OnNewDirectory = [this](const std::string& path) {
        FileIteratorNewDirectory(path);
    };
    // A file whose host name holds a backslash cannot be named as a Windows path (systemd's
    // units are full of them): it is still fingerprinted, by its host path.
    FileIterator->OnUnnamable = [this](const std::string& folder, const std::string& hostName) {
        tellInOrder([this, folder, hostName] { scanHostOnly(folder, hostName); });
    };
}

ScanEngine::~ScanEngine() = default;

void ScanEngine::stop() {
    FileIterator->Stop();
    filecounter->Stop();
}

}  // namespace velmora
