// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/scanengine.h"

#include "components/fileiterator.h"
#include "components/systeminfo.h"
#include "scan/processlist.h"

namespace velmora {

ScanEngine::ScanEngine(const platform::Prefix& prefix, const TSystemInfo& systemInfo,
                       platform::Clock& clock, Lists lists, SessionLog& log, ScanObserver& observer)
    : options_(lists.options),
      trojans_(lists.trojans),
      extensionlist_(lists.extensionlist),
      exceptionlist_(lists.exceptionlist),
      archivepatterns_(lists.archivepatterns),
      prefix_(prefix),
      systemInfo_(systemInfo),
      clock_(clock),
      log_(log),
      observer_(observer) {
    runningProcs_ = std::make_unique<TRunningProcs>(prefix_);

    counter_ = std::make_unique<TFileIterator>(prefix_);
    counter_->SetOptions({fiRecurseFolders});
    counter_->SetSeenFolders(&countedFolders_);
    counter_->OnAddFile = [this](const std::string&, const TFileInfo&) { filecounterAddFile(); };

    walker_ = std::make_unique<TFileIterator>(prefix_);
    walker_->SetOptions({fiPath, fiRecurseFolders});
    walker_->SetSeenFolders(&scannedFolders_);
    // Said once, by the scanning pass: the counting pass skips the same folders silently.
    walker_->OnFolderAgain = [this](const std::string& folder, const std::string& first) {
        const std::string before = first.empty() ? "one met before" : first;
        tellInOrder([this, text = "Skipped " + folder + ": the same folder as " + before +
                                  ", scanned once."] { WriteLog(text); });
    };
    walker_->OnAddFileQuery = [this](const std::string& name, const TFileInfo&, bool& canAdd) {
        canAdd = admit(name);
    };
    walker_->OnAddFile = [this](const std::string& name, const TFileInfo&) {
        FileIteratorAddFile(name);
    };
    walker_->OnNewDirectory = [this](const std::string& path) { FileIteratorNewDirectory(path); };
    // A file whose host name holds a backslash cannot be named as a Windows path (systemd's
    // units are full of them): it is still fingerprinted, by its host path.
    walker_->OnUnnamable = [this](const std::string& folder, const std::string& hostName) {
        tellInOrder([this, folder, hostName] { scanHostOnly(folder, hostName); });
    };
}

ScanEngine::~ScanEngine() = default;

void ScanEngine::cancel() {
    cancelled_ = true;
    walker_->Stop();
    counter_->Stop();
}

}  // namespace velmora
