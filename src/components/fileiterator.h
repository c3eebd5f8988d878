// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Walks one folder tree depth-first on the calling thread and hands every file to its owner
// through events, in the order the file system lists the folders.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "environment/prefix.h"

namespace velmora {

namespace platform {
struct DirEntry;
}

enum TFileIteratorOption { fiPath, fiDetails, fiRecurseFolders };

class TFileIteratorOptions {
  public:
    constexpr TFileIteratorOptions() = default;
    constexpr TFileIteratorOptions(std::initializer_list<TFileIteratorOption> options) {
        for (auto option : options) bits_ |= bit(option);
    }
    constexpr bool contains(TFileIteratorOption option) const { return bits_ & bit(option); }
    bool operator==(const TFileIteratorOptions&) const = default;

  private:
    static constexpr unsigned bit(TFileIteratorOption option) { return 1u << option; }
    unsigned bits_ = 0;
};

// All zero when fiDetails is not set.
struct TFileInfo {
    int32_t Size = 0;  // low 32 bits of the size
    int32_t Time = 0;  // last write, packed DOS date and time, local time
    int32_t Attr = 0;  // read-only 1, hidden 2, system 4, volume label 8, directory 16, archive 32
};

class FolderStack;
class SeenFolders;

class EFileIteratorError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class TFileIteratorState : uint8_t { Idle = 0, Running = 1, StopRequested = 2 };

class TFileIterator {
  public:
    using TAddFileEvent = std::function<void(const std::string& fileName, const TFileInfo& info)>;
    using TAddFileQueryEvent =
        std::function<void(const std::string& fileName, const TFileInfo& info, bool& canAdd)>;
    using TNewDirectoryEvent = std::function<void(const std::string& newPath)>;
    using TNotifyEvent = std::function<void()>;
    // An entry whose host name holds a backslash, which no Windows path can name: it is
    // neither reported as a file nor entered, so the owner should tell the user of it.
    using TUnnamableEvent =
        std::function<void(const std::string& folder, const std::string& hostName)>;
    // A folder the scan has walked before under the name `firstName` (empty when that name
    // is not known): it is not entered.
    using TFolderAgainEvent =
        std::function<void(const std::string& folder, const std::string& firstName)>;

    explicit TFileIterator(platform::Prefix prefix);
    virtual ~TFileIterator() = default;
    TFileIterator(const TFileIterator&) = delete;
    TFileIterator& operator=(const TFileIterator&) = delete;

    TAddFileEvent OnAddFile;
    TAddFileQueryEvent OnAddFileQuery;
    TNewDirectoryEvent OnNewDirectory;
    TNotifyEvent OnActivate;
    TNotifyEvent OnTerminate;
    TUnnamableEvent OnUnnamable;
    TFolderAgainEvent OnFolderAgain;

    // Writable only while idle, else EFileIteratorError "Cannot change options on fly. Try
    // later" and the value stays.
    const TFileIteratorOptions& Options() const { return options_; }
    void SetOptions(TFileIteratorOptions options);
    // A Windows folder ("C:", "C:\", "C:\windows"); an empty or unmapped one walks nothing.
    const std::string& RootFolder() const { return rootFolder_; }
    void SetRootFolder(std::string folder);
    // The folders of the scan this walk belongs to, kept by its owner across walks; null
    // (the default) enters every folder.
    void SetSeenFolders(SeenFolders* seen) { seenFolders_ = seen; }

    // One complete walk of RootFolder; events fire from inside. EFileIteratorError "Iterator
    // is not available at the moment. Please call later, but do call" while not idle. An
    // exception from a handler ends the walk (OnTerminate fires) and reaches the caller.
    void Execute();
    // While running: the walk ends before its next directory entry. Otherwise nothing.
    void Stop();
    bool IsIdle() const { return state_ == TFileIteratorState::Idle; }
    // While a file of the walk is handed over: the host path of its folder when `folder` (a
    // Windows path without its closing backslash) names that folder, else null. Its owner
    // then need not look the folder up again, and gets the folder the walk really lists.
    const std::string* CurrentHostFolder(std::string_view folder) const {
        return isCurrentFolder(folder) ? &walkHost_ : nullptr;
    }
    // The same folder's open descriptor, or -1; valid until the walk moves on, so a user
    // that keeps it duplicates it. FolderSerial() changes whenever the walk moves.
    int CurrentFolderFd(std::string_view folder) const;
    uint64_t FolderSerial() const { return walkFolderSerial_; }
    // While a file of the walk is handed over: whether the listing showed it as a regular
    // file, not a link (platform::openListedFileAt may open it).
    bool CurrentFileListedRegular() const {
        return walkFolderLength_ != std::string::npos && walkListedRegular_;
    }
    TFileIteratorState State() const { return state_; }

  protected:
    virtual void DoAddFile(const std::string& fileName, const TFileInfo& info);
    virtual void DoAddFileQuery(const std::string& fileName, const TFileInfo& info, bool& canAdd);
    virtual void DoActivate();
    virtual void DoTerminate();

  private:
    bool isCurrentFolder(std::string_view folder) const {
        return walkPath_ && folder.size() == walkFolderLength_ &&
               std::string_view(*walkPath_).substr(0, walkFolderLength_) == folder;
    }
    void Walk(std::string folder);
    void ReportFile(std::string& path, const platform::DirEntry& entry);
    // False, after telling the owner, when the deepest folder of `stack` was walked before;
    // its host path is `host` with `name` appended.
    bool FirstVisit(const FolderStack& stack, const std::string& path, const std::string& host,
                    std::string_view name = {});
    void Finish();
    void RequireIdle() const;

    platform::Prefix prefix_;
    SeenFolders* seenFolders_ = nullptr;
    TFileIteratorOptions options_{fiPath, fiDetails, fiRecurseFolders};
    std::string rootFolder_ = "C:";
    TFileIteratorState state_ = TFileIteratorState::Idle;
    // The walk's Windows folder and its host path, with the host path's length per level.
    const std::string* walkPath_ = nullptr;
    size_t walkFolderLength_ = std::string::npos;  // of the file's folder in *walkPath_
    bool walkListedRegular_ = false;               // of the file handed over
    const FolderStack* walkStack_ = nullptr;
    uint64_t walkFolderSerial_ = 0;
    std::string walkHost_;
    std::vector<size_t> walkHostLengths_;
};

}  // namespace velmora
