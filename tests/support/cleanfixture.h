// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The engines ready to clean: Windows folder, session log, scan dialog, and helpers to fill
// the clean list and to make a file or folder that cannot be changed.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/enginefixture.h"

namespace velmora::test {

tcleanrec fileItem(std::string target);
tcleanrec registryItem(uint8_t id, platform::RegRoot root, std::string target,
                       std::string param = {});
tcleanrec renameItem(std::string from, std::string to);

// Lists a trojan for cleaning as a find does: its clean-list entry and its found-list line.
tcleanlistrec& listForCleaning(Cleaner& cleaner, Tscandlg& dialog, const std::string& name,
                               std::vector<tcleanrec> items, bool remote = false);
// PendingFileRenameOperations as stored; empty when there is none.
std::string pendingRenamesIn(platform::Registry& registry);

class CleanFixture : public EngineFixture {
  protected:
    // The engines on a prefix that says it is this Windows version ("win98", "win7").
    void prepare(std::string_view wineVersion = "win7");
    tcleanlistrec& addEntry(const std::string& name, std::vector<tcleanrec> items,
                            bool remote = false);
    // The session log lines from the first "Cleaning " line on.
    std::vector<std::string> cleanLog() const;
    // Both registry files still read as registry files.
    void expectRegistryFilesParse() const;
    std::string pendingRenames();
};

// Makes a file or folder that nobody may change while the object lives. As root, a read-only
// mount of it onto itself among the test's own mounts, which binds the superuser on any file
// system, the programs the test starts included; else the immutable flag, or for other users
// a folder without write permission.
class Unchangeable {
  public:
    explicit Unchangeable(std::filesystem::path path);
    ~Unchangeable();
    Unchangeable(const Unchangeable&) = delete;
    Unchangeable& operator=(const Unchangeable&) = delete;
    bool ok() const { return how_ != How::None; }

  private:
    enum class How { None, Mount, Immutable, Mode };
    std::filesystem::path path_;
    How how_ = How::None;
};

// Holds the lock of a Wine server directory for the prefix, as a running server does.
class RunningWineServer {
  public:
    explicit RunningWineServer(const std::filesystem::path& prefixRoot);
    ~RunningWineServer();
    RunningWineServer(const RunningWineServer&) = delete;
    RunningWineServer& operator=(const RunningWineServer&) = delete;

  private:
    std::filesystem::path dir_;
    int fd_ = -1;
};

}  // namespace velmora::test
