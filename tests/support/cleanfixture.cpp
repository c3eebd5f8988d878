// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/cleanfixture.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "environment/wineserver.h"
#include "support/privatemounts.h"

namespace fs = std::filesystem;

namespace velmora::test {

namespace {

// The file is opened without following a symlink. The inode flags are read, only the immutable bit
// is changed, and the flags are written back. The result is false if the open or either ioctl
// fails, as on a file system without the flag or for a caller lacking the capability.
bool setImmutable(const fs::path& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

}  // namespace

// The entry is added to the cleaner's list and its name to the dialog's found list, as a find
// does. The caller gets the new entry to adjust further.
tcleanlistrec& listForCleaning(Cleaner& cleaner, Tscandlg& dialog, const std::string& name,
                               std::vector<tcleanrec> items, bool remote) {
    tcleanlistrec& entry = cleaner.cleanlist.entry.emplace_back();
    entry.name = name;
    entry.remote = remote;
    entry.cleaners = std::move(items);
    dialog.addfound(name);
    return entry;
}

// A missing value gives an empty string. A value of another type fails the test but its data is
// still returned.
std::string pendingRenamesIn(platform::Registry& registry) {
    auto value = registry.readValue(platform::RegRoot::LocalMachine,
                                    "System\\CurrentControlSet\\Control\\Session Manager",
                                    "PendingFileRenameOperations");
    if (!value) return {};
    EXPECT_EQ(value->type, platform::kRegMultiSz);
    return value->data;
}

tcleanrec fileItem(std::string target) {
    tcleanrec item;
    item.id = 1;
    item.target = std::move(target);
    return item;
}

tcleanrec registryItem(uint8_t id, platform::RegRoot root, std::string target, std::string param) {
    tcleanrec item;
    item.id = id;
    item.root = root;
    // Only the four listed roots get a rootname; any other root leaves it unset.
    switch (root) {
        case platform::RegRoot::LocalMachine:
            item.rootname = "HKEY_LOCAL_MACHINE";
            break;
        case platform::RegRoot::CurrentUser:
            item.rootname = "HKEY_CURRENT_USER";
            break;
        case platform::RegRoot::ClassesRoot:
            item.rootname = "HKEY_CLASSES_ROOT";
            break;
        case platform::RegRoot::CurrentConfig:
            item.rootname = "HKEY_CURRENT_CONFIG";
            break;
        default:
            break;
    }
    item.target = std::move(target);
    item.param = std::move(param);
    return item;
}

tcleanrec renameItem(std::string from, std::string to) {
    tcleanrec item;
    item.id = 5;
    item.target = std::move(from);
    item.param = std::move(to);
    return item;
}

// The Windows version must be set before remakeEngines, because the parts read it when they are
// made. windir and the scan dialog then have to be set on the new parts, since the old ones were
// discarded with their state.
void CleanFixture::prepare(std::string_view wineVersion) {
    env.setWindowsVersion(wineVersion);
    remakeEngines();
    windir() = "C:\\windows\\";
    startScanDialog();
}

tcleanlistrec& CleanFixture::addEntry(const std::string& name, std::vector<tcleanrec> items,
                                      bool remote) {
    return listForCleaning(cleaner(), scanDialog(), name, std::move(items), remote);
}

// rfind at position 0 tests for a prefix. The lines are returned from the first "Cleaning " line
// to the end, or none if there is no such line.
std::vector<std::string> CleanFixture::cleanLog() const {
    std::vector<std::string> lines = logLines();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("Cleaning ", 0) == 0) return {lines.begin() + long(i), lines.end()};
    }
    return {};
}

void CleanFixture::expectRegistryFilesParse() const {
    for (const fs::path& file : {env.prefix().systemReg(), env.prefix().userReg()}) {
        std::string error;
        EXPECT_TRUE(platform::RegistryFile::parse(readHostFile(file), &error).has_value())
            << file << ": " << error;
    }
}

std::string CleanFixture::pendingRenames() {
    return pendingRenamesIn(registry);
}

// The methods are tried in order: a read-only mount (root only), then the immutable flag, then,
// for non-root users and folders only, mode 0555. If all fail, how_ stays None and ok() is false.
Unchangeable::Unchangeable(fs::path path) : path_(std::move(path)) {
    if (::geteuid() == 0 && mountReadOnly(path_)) {
        how_ = How::Mount;
    } else if (setImmutable(path_, true)) {
        how_ = How::Immutable;
    } else if (::geteuid() != 0 && fs::is_directory(path_) && ::chmod(path_.c_str(), 0555) == 0) {
        how_ = How::Mode;
    }
}

// Only the method that succeeded is undone. Mode sets 0755, not the folder's earlier mode.
Unchangeable::~Unchangeable() {
    if (how_ == How::Mount) unmount(path_);
    if (how_ == How::Immutable) setImmutable(path_, false);
    if (how_ == How::Mode) ::chmod(path_.c_str(), 0755);
}

// l_start and l_len left at zero lock the whole file. The open-file-description lock lasts while
// fd_ stays open. A failed lock is recorded as a test failure, but the object is still made.
RunningWineServer::RunningWineServer(const fs::path& prefixRoot)
    : dir_(platform::wineServerDirectory(prefixRoot)) {
    fs::create_directories(dir_);
    writeHostFile(dir_ / "socket", "");
    writeHostFile(dir_ / "lock", "");
    fd_ = ::open((dir_ / "lock").c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd_ < 0 || ::fcntl(fd_, F_OFD_SETLK, &lock) != 0) ADD_FAILURE() << "cannot lock " << dir_;
}

// Closing the descriptor releases the lock. remove_all takes an error_code so the destructor
// cannot throw.
RunningWineServer::~RunningWineServer() {
    if (fd_ >= 0) ::close(fd_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

}  // namespace velmora::test
