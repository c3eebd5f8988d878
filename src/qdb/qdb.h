// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TQDB: one database file opened read-only. Keeps the index in memory, moves a current
// position through the items in key order, hands out item bytes through a bounded cache and
// reads hidden entries. The plain sections live in two working files in the temporary
// folder while the file is open.
//
// Not provided: the key Filter with its pattern matchers (navigation visits every item) and
// the writing paths; databases are written whole by QdbWriter.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qdb/qdbcache.h"
#include "qdb/qdbindex.h"
#include "qdb/qdbworkfiles.h"

namespace velmora {

class TQDB {
  public:
    // `tempFolder`: where the working files go; empty means the host's temporary folder.
    explicit TQDB(std::filesystem::path tempFolder = {});
    virtual ~TQDB();
    TQDB(const TQDB&) = delete;
    TQDB& operator=(const TQDB&) = delete;

    // Opens the named file, or with an empty name closes the open one. A failed open leaves
    // the component closed with an empty FileName and passes the error on.
    virtual void setFileName(const std::string& name);
    const std::string& FileName() const { return fileName_; }
    // Opens what `from` has open as a second, independent reader: its own position and
    // cache, the same working files (which stay `from`'s). Lets another thread read items
    // while `from` is read here; `from` must stay open until this one is closed.
    void shareOpenFile(const TQDB& from);

    // The password for the next open (at most 255 characters kept); emptied by every close.
    void setPassword(const std::string& password);
    const std::string& Password() const { return password_; }

    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool value) { readOnly_ = value; }
    bool ExpandedFileNames() const { return expandedFileNames_; }
    void setExpandedFileNames(bool value) { expandedFileNames_ = value; }
    void setTempFolder(std::filesystem::path folder) { tempFolder_ = std::move(folder); }
    // Empty, or why the working files of the open database are kept in memory.
    const std::string& workFilesNote() const { return workFiles_.note(); }

    int32_t CacheSize() const { return cache_.limit(); }
    void setCacheSize(int32_t size) { cache_.setLimit(size); }
    int CacheFrequency() const { return cache_.frequency(); }
    void setCacheFrequency(int) { cache_.resetCounters(); }
    const TCacheList& cache() const { return cache_; }

    // Navigation.
    virtual void FirstItem();
    virtual void LastItem();
    virtual void NextItem();
    virtual void PrevItem();
    virtual void RefreshItem() {}
    void GoToIndex(int position);
    bool FindKey(const std::string& key);
    std::string KeyAt(int position);
    int Count() const { return static_cast<int>(items_.size()); }
    int ItemIndex() const { return itemIndex_; }
    const std::string& CurrentKey() const { return currentKey_; }
    bool BOF() const { return bof_; }
    bool Eof() const { return eof_; }  // EOF: the name is taken by the C library's macro
    bool IsOpen() const { return open_; }
    // Item keys compare with case (the file's hidden entry "QDBCaseSensitive" is 01).
    bool CaseSensitive() const { return caseSensitive_; }

    // The current item's bytes, decompressed.
    void ReadItem(std::string& stream);

    // Hidden entries.
    bool HiddenExists(const std::string& key);
    std::string ReadHiddenText(const std::string& key);
    bool ReadHiddenBoolean(const std::string& key);
    // The stored bytes of a hidden entry, whole.
    std::string ReadHiddenBytes(const std::string& key);
    int ListHiddenKeys(std::vector<std::string>& list, const std::string& prefix) const;
    // Every hidden entry's key and stored length, ascending.
    std::vector<std::pair<std::string, int32_t>> HiddenEntries() const;

    // Events (optional).
    std::function<void(int percent, int kind)> ProgressUpdate;
    std::function<void(std::string& password)> OnDemandPassword;
    std::function<void()> WarnNoData;
    std::function<void()> WarnOutOfBounds;
    std::function<void()> OnNavigate;
    std::function<void()> OnFound;
    std::function<void()> OnFileAssigned;
    // Lets the user interface process its pending messages during an open or close.
    std::function<void()> ProcessMessages;

  protected:
    void reportNoData();

  private:
    struct HiddenLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using HiddenIndex = std::map<std::string, TIndex, HiddenLess>;

    std::string expandName(const std::string& name) const;
    void open();
    void close();
    void openContainer(int fd);
    void copySection(int in, int out, int64_t length, bool protectedFile);
    void loadIndex(uint64_t indexLength);
    void addEntry(int32_t i, std::string key, const TIndex& entry);
    void progress(int percent, int kind);
    void updateFlags();
    void readStored(const std::string& key, const TIndex& entry, std::string& out);
    [[noreturn]] void notValid() const;
    const TIndex& hiddenEntry(const std::string& key) const;

    std::filesystem::path tempFolder_;
    std::string fileName_;
    std::string password_;
    bool readOnly_ = false;
    bool expandedFileNames_ = true;
    bool open_ = false;
    bool caseSensitive_ = false;

    std::vector<std::pair<std::string, TIndex>> items_;
    HiddenIndex hidden_;
    int64_t dataLength_ = 0;
    QdbWorkFiles workFiles_;
    TCacheList cache_;
    std::string stored_;  // an item's stored bytes before decoding, reused between reads
    std::array<uint8_t, 20> cipherKey_{};
    int progressStep_ = 1;

    int itemIndex_ = 0;
    std::string currentKey_;
    bool bof_ = false;
    bool eof_ = false;
};

}  // namespace velmora
