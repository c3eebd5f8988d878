// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/fileiterator.h"

#include "components/folderstack.h"
#include "components/seenfolders.h"
#include "environment/paths.h"
#include "platform/files.h"

namespace velmora {

namespace {

constexpr const char* kNotAvailable =
    "Iterator is not available at the moment. Please call later, but do call";
constexpr const char* kNoChangeOnFly = "Cannot change options on fly. Try later";

}  // namespace

TFileIterator::TFileIterator(platform::Prefix prefix) : prefix_(std::move(prefix)) {}

void TFileIterator::RequireIdle() const {
    // Any state but Idle, StopRequested included, rejects the change, so a walk never sees its
    // options or root shift under it.
    if (state_ != TFileIteratorState::Idle) throw EFileIteratorError(kNoChangeOnFly);
}

void TFileIterator::SetOptions(TFileIteratorOptions options) {
    RequireIdle();
    options_ = options;
}

void TFileIterator::SetRootFolder(std::string folder) {
    RequireIdle();
    rootFolder_ = std::move(folder);
}

void TFileIterator::Stop() {
    // Only a running walk is marked; Walk checks the state before each entry, and Finish sets Idle
    // again.
    if (state_ == TFileIteratorState::Running) state_ = TFileIteratorState::StopRequested;
}

void TFileIterator::DoAddFile(const std::string& fileName, const TFileInfo& info) {
    if (OnAddFile) OnAddFile(fileName, info);
}

void TFileIterator::DoAddFileQuery(const std::string& fileName, const TFileInfo& info,
                                   bool& canAdd) {
    if (OnAddFileQuery) OnAddFileQuery(fileName, info, canAdd);
}

void TFileIterator::DoActivate() {
    if (OnActivate) OnActivate();
}

void TFileIterator::DoTerminate() {
    if (OnTerminate) OnTerminate();
}

void TFileIterator::Execute() {
    if (state_ != TFileIteratorState::Idle) throw EFileIteratorError(kNotAvailable);
    // With neither add handler nobody would receive a file, so nothing is walked and neither
    // OnActivate nor OnTerminate fires.
    if (!OnAddFile && !OnAddFileQuery) return;
    state_ = TFileIteratorState::Running;
    try {
        DoActivate();
        Walk(rootFolder_);
    } catch (...) {
        // OnTerminate fires on both paths; on failure Finish runs before the exception is passed
        // on.
        Finish();
        throw;
    }
    Finish();
}

void TFileIterator::Finish() {
    // Idle again even when OnTerminate raises.
    struct BackToIdle {
        TFileIteratorState& state;
        // Runs during unwinding too, so a raising OnTerminate still leaves the iterator reusable.
        ~BackToIdle() { state = TFileIteratorState::Idle; }
    } backToIdle{state_};
    DoTerminate();
}

// Depth-first pre-order with an explicit stack, so that no tree is too deep for the walk.
// `path` is the Windows path of the folder being listed; names are appended and cut back
// rather than rebuilt, and the host folder is looked up only once, for the root.
void TFileIterator::Walk(std::string folder) {
    // Trims one closing backslash: "C:\" becomes "C:", so appending "\name" later gives "C:\name".
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    auto host = platform::hostPath(prefix_, folder);
    if (!host) return;
    FolderStack stack(*host, folder.size(), options_.contains(fiDetails));
    // An unlistable root, or one an earlier walk of the scan already entered, walks nothing;
    // beginWalk records only a root walked now.
    if (stack.empty() || !FirstVisit(stack, folder, host->native())) return;
    if (seenFolders_) seenFolders_->beginWalk(folder, host->native());
    // Grows and shrinks in place with the walk's depth; walkPath_ points at it for the
    // current-folder queries.
    std::string& path = folder;
    struct Tracked {
        TFileIterator& it;
        ~Tracked() {
            it.walkPath_ = nullptr;
            it.walkStack_ = nullptr;
        }
    } tracked{*this};
    walkPath_ = &path;
    walkStack_ = &stack;
    walkHost_ = host->native();
    walkHostLengths_.clear();
    const bool recurse = options_.contains(fiRecurseFolders);
    platform::DirEntry entry;
    while (!stack.empty() && state_ != TFileIteratorState::StopRequested) {
        if (!stack.next(entry)) {
            // The deepest folder is done: its Windows path is cut back to the parent's length and
            // its host name dropped. The root pushes no host length, so walkHost_ stays the root.
            stack.pop();
            ++walkFolderSerial_;
            path.resize(stack.empty() ? 0 : stack.pathLength());
            if (!walkHostLengths_.empty()) {
                walkHost_.resize(walkHostLengths_.back());
                walkHostLengths_.pop_back();
            }
            continue;
        }
        bool folderEntry = entry.attr & platform::kAttrDirectory;
        // Every folder but "." and ".." is entered: on Linux a leading dot only hides a
        // folder, and hiding is what trojans do.
        if (folderEntry && (entry.name == "." || entry.name == ".." || !recurse)) continue;
        if (!folderEntry && (entry.attr & platform::kAttrVolumeLabel)) continue;
        // A backslash would make the Windows path name another file, so the entry goes to
        // OnUnnamable and is neither reported nor entered.
        if (entry.name.find('\\') != std::string::npos) {
            if (OnUnnamable) OnUnnamable(path, entry.name);
            continue;
        }
        if (!folderEntry) {
            ReportFile(path, entry);
            continue;
        }
        // Receives the parent folder's path, and fires even when the subfolder then cannot be
        // opened.
        if (OnNewDirectory) OnNewDirectory(path);
        size_t length = path.size();
        path.append("\\").append(entry.name);
        // A subfolder that cannot be opened is skipped without an event, and the path returns to
        // its parent.
        if (!stack.push(entry.name, path.size())) {
            path.resize(length);
            continue;
        }
        // walkHost_ still names the parent here, so FirstVisit appends the name itself.
        if (seenFolders_ && !FirstVisit(stack, path, walkHost_, entry.name)) {
            stack.pop();
            path.resize(length);
            continue;
        }
        ++walkFolderSerial_;
        // Saved for the pop above; the slash is not doubled when the host root is "/".
        walkHostLengths_.push_back(walkHost_.size());
        if (walkHost_.empty() || walkHost_.back() != '/') walkHost_.push_back('/');
        walkHost_.append(entry.name);
    }
}

bool TFileIterator::FirstVisit(const FolderStack& stack, const std::string& path,
                               const std::string& host, std::string_view name) {
    // Without SeenFolders every folder counts as a first visit.
    if (!seenFolders_ || seenFolders_->firstVisit(stack.deepestDevice(), stack.deepestInode()))
        return true;
    std::string folder = host;
    if (!name.empty()) folder.append("/").append(name);
    if (OnFolderAgain)
        OnFolderAgain(folderDisplayName(path), seenFolders_->firstName(folder, !name.empty()));
    return false;
}

int TFileIterator::CurrentFolderFd(std::string_view folder) const {
    // -1 when `folder` is not the file's folder or the deepest level holds no descriptor.
    return isCurrentFolder(folder) && walkStack_ && !walkStack_->empty() ? walkStack_->deepestFd()
                                                                         : -1;
}

void TFileIterator::ReportFile(std::string& path, const platform::DirEntry& entry) {
    TFileInfo info;
    if (options_.contains(fiDetails)) {
        // Keeps only the low 32 bits: a size of 4294967297 reads 1.
        info.Size = static_cast<int32_t>(static_cast<uint32_t>(entry.size));
        info.Time = static_cast<int32_t>(entry.dosTime);
        info.Attr = static_cast<int32_t>(entry.attr);
    }
    bool canAdd = true;
    // Without fiPath the handlers get the bare name, and the current-folder queries answer
    // nothing, as walkFolderLength_ stays npos.
    if (!options_.contains(fiPath)) {
        DoAddFileQuery(entry.name, info, canAdd);
        if (canAdd) DoAddFile(entry.name, info);
        return;
    }
    size_t length = path.size();
    // Lets isCurrentFolder match exactly the folder part of `path` during the handler calls.
    walkFolderLength_ = length;
    walkListedRegular_ = entry.listedRegular;
    path.append("\\").append(entry.name);
    // Known only while this file is handed over: `path` names its folder then.
    struct Handed {
        size_t& length;
        // Reset on return or exception, so the queries answer only while this file is handed over.
        ~Handed() { length = std::string::npos; }
    } handed{walkFolderLength_};
    DoAddFileQuery(path, info, canAdd);
    // A query handler that clears canAdd keeps the file from OnAddFile.
    if (canAdd) DoAddFile(path, info);
    path.resize(length);
}

}  // namespace velmora
