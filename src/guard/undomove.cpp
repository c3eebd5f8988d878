// SPDX-License-Identifier: GPL-3.0-or-later
#include "guard/undomove.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "clean/cleanjournal.h"
#include "clean/undorecord.h"
#include "environment/paths.h"
#include "platform/files.h"
#include "platform/ownership.h"

namespace velmora {

namespace fs = std::filesystem;
using platform::fail;
using platform::UniqueFd;

namespace {

constexpr const char* kStagingName = "Undo.partial";
constexpr const char* kUndoName = "Undo";
// The names UndoRecord gives the first file it keeps and the index of its entries.
constexpr const char* kKeptName = "1.file";
constexpr const char* kIndexName = "undo.txt";
// Where a copy from another file system is made: a copy cut short is never taken for whole.
constexpr const char* kCopyName = "copy";

std::string systemError() {
    return std::strerror(errno);
}

// The folder at the absolute `folder`, opened from "/" one folder at a time without following
// a link: invalid when a part of the way is no folder of its own.
UniqueFd openRealFolder(const fs::path& folder) {
    UniqueFd fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const fs::path& part : folder.relative_path()) {
        if (!fd.valid()) break;
        if (part.empty() || part == ".") continue;
        if (part == "..") return UniqueFd();
        fd = UniqueFd(
            ::openat(fd.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return fd;
}

UniqueFd openFolderAt(int parent, const char* name) {
    return UniqueFd(::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool isRegularAt(int folder, const std::string& name, struct stat* status = nullptr) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (status) *status = st;
    return true;
}

// The record's entry of the file, as UndoRecord writes the entry of a file it keeps. The
// guard writes it itself because it moves the file through descriptors, not by its path.
bool writeEntry(int record, const fs::path& recordPath, const std::string& winPath) {
    const UniqueFd fd(
        ::openat(record, kIndexName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid()) return false;
    platform::adoptFolderOwner(fd.get(), recordPath / kIndexName);
    const std::string line = "file 1 " + recordField(winPath) + "\n";
    return platform::writeAll(fd.get(), line.data(), line.size()) && ::fsync(fd.get()) == 0;
}

// Copies the open file `in` to the new file `name` in `folder`, with its mode and times,
// flushed.
bool copyFile(int in, const struct stat& st, int folder, const std::string& name) {
    const UniqueFd out(::openat(folder, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                st.st_mode & 0777));
    if (!out.valid()) return false;
    char buffer[65536];
    for (;;) {
        const size_t got = platform::readFull(in, buffer, sizeof buffer);
        if (got > 0 && !platform::writeAll(out.get(), buffer, got)) return false;
        if (got < sizeof buffer) break;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::futimens(out.get(), times) == 0 && ::fsync(out.get()) == 0;
}

}  // namespace

UndoMove::UndoMove(const platform::Prefix& prefix, fs::path programFolder, Recheck recheck, Log log)
    : prefix_(prefix),
      programFolder_(std::move(programFolder)),
      recheck_(std::move(recheck)),
      log_(std::move(log)) {}

void UndoMove::anchor(const std::vector<fs::path>& folders) {
    anchors_.clear();
    for (const fs::path& folder : folders) {
        std::error_code ec;
        const fs::path real = fs::canonical(folder, ec);
        fs::path given = folder.lexically_normal();
        if (!given.has_filename() && given != given.root_path()) given = given.parent_path();
        if (!ec) anchors_.emplace_back(given, real);
    }
}

fs::path UndoMove::stagingFolder() const {
    return programFolder_ / kStagingName;
}

std::string UndoMove::windowsPathOf(const fs::path& host) const {
    return platform::windowsPath(prefix_, host).value_or(std::string());
}

std::optional<fs::path> UndoMove::realFolderOf(const fs::path& host) const {
    const fs::path folder = host.parent_path().lexically_normal();
    std::optional<fs::path> best;
    size_t bestLength = 0;
    for (const auto& [given, real] : anchors_) {
        const fs::path rel = folder.lexically_relative(given);
        if (rel.empty() || *rel.begin() == "..") continue;
        // The deepest anchor: a watched folder inside another may have its own real path.
        const size_t length = given.native().size();
        if (best && length <= bestLength) continue;
        best = rel == "." ? real : real / rel;
        bestLength = length;
    }
    return best;
}

platform::Result<std::string> UndoMove::move(const fs::path& host, const std::string& winPath,
                                             const std::string& trojan) {
    const auto real = realFolderOf(host);
    if (!real) return fail("it lies in no watched folder");
    const UniqueFd folder = openRealFolder(*real);
    if (!folder.valid())
        return fail("its folder " + real->string() +
                    " is not the one watched (a part of its way is a link, or gone)");
    const std::string name = host.filename().string();
    struct stat st {};
    if (!isRegularAt(folder.get(), name, &st)) return fail("it is no longer a file there");

    const auto staged = newRecordFolder(stagingFolder());
    if (!staged) return fail("no record folder could be made in " + stagingFolder().string());
    const UniqueFd record = openFolderAt(AT_FDCWD, staged->c_str());
    tcleanlistrec entry;
    entry.name = trojan;
    // The trojan's name for --list-undo; the journal has no step and goes at once.
    auto journal = CleanJournal::create(*staged, {entry}, false);
    if (!record.valid() || !journal || !journal->remove() ||
        !writeEntry(record.get(), *staged, winPath)) {
        platform::removeHostTree(*staged);
        return fail("the undo record could not be written");
    }
    // The move itself, from the folder that was opened: a link put in its way since cannot
    // make it take another file.
    if (::renameat2(folder.get(), name.c_str(), record.get(), name.c_str(), RENAME_NOREPLACE) == 0)
        return finishStaged(*staged, name, folder.get(), winPath, trojan);
    if (errno != EXDEV) {
        const std::string why = systemError();
        platform::removeHostTree(*staged);
        return fail(why);
    }

    // Another file system: the file is copied into the record and checked there, and the
    // original goes last, so that a guard stopped before leaves it to be found again.
    const UniqueFd in(::openat(folder.get(), name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    UniqueFd copies;
    if (::mkdirat(record.get(), kCopyName, 0700) == 0)
        copies = openFolderAt(record.get(), kCopyName);
    const bool copied = in.valid() && ::fstat(in.get(), &opened) == 0 && S_ISREG(opened.st_mode) &&
                        opened.st_dev == st.st_dev && opened.st_ino == st.st_ino &&
                        copies.valid() && copyFile(in.get(), opened, copies.get(), name);
    const fs::path copy = *staged / kCopyName / name;
    if (!copied || !recheck_(copy, windowsPathOf(copy), trojan)) {
        platform::removeHostTree(*staged);
        return fail(copied ? "it no longer holds " + trojan : "it could not be copied");
    }
    struct stat now {};
    if (::renameat(copies.get(), name.c_str(), record.get(), kKeptName) != 0 ||
        (isRegularAt(folder.get(), name, &now) && now.st_dev == st.st_dev &&
         now.st_ino == st.st_ino && ::unlinkat(folder.get(), name.c_str(), 0) != 0)) {
        const std::string why = systemError();
        platform::removeHostTree(*staged);
        return fail(why);
    }
    ::unlinkat(record.get(), kCopyName, AT_REMOVEDIR);
    return commit(*staged);
}

platform::Result<std::string> UndoMove::finishStaged(const fs::path& staged,
                                                     const std::string& name, int folderFd,
                                                     const std::string& winPath,
                                                     const std::string& trojan) {
    const UniqueFd record = openFolderAt(AT_FDCWD, staged.c_str());
    if (!record.valid()) return fail("its undo record " + staged.string() + " cannot be opened");
    const bool file = isRegularAt(record.get(), name);
    // Checked again where nobody else can change it: what is kept is what holds the trojan.
    const bool holds = file && recheck_(staged / name, windowsPathOf(staged / name), trojan);
    if (holds) {
        if (::renameat(record.get(), name.c_str(), record.get(), kKeptName) != 0)
            return fail("it waits in " + staged.string() + ": " + systemError());
        return commit(staged);
    }
    const std::string why = file ? "it no longer holds " + (trojan.empty() ? "a trojan" : trojan)
                                 : "it is no longer a file";
    // Not what was checked: it goes back where it came from.
    if (folderFd >= 0 &&
        ::renameat2(record.get(), name.c_str(), folderFd, name.c_str(), RENAME_NOREPLACE) == 0) {
        platform::removeHostTree(staged);
        return fail(why + ", and was put back");
    }
    if (!file) return fail(why + "; it waits in " + staged.string());
    // Its place is taken: it stays in the record rather than be lost.
    log_("Guard: " + winPath + " cannot be put back (" + why + "); it is kept in an undo record.");
    if (::renameat(record.get(), name.c_str(), record.get(), kKeptName) != 0)
        return fail("it waits in " + staged.string() + ": " + systemError());
    return commit(staged);
}

platform::Result<std::string> UndoMove::commit(const fs::path& staged) {
    const fs::path undo = programFolder_ / kUndoName;
    std::error_code ec;
    platform::createFolders(undo, ec);
    fs::path target = undo / staged.filename();
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        // A clean made a record of the same second: the record takes a name of its own (an
        // empty folder, which the rename replaces).
        const auto fresh = errno == EEXIST ? newRecordFolder(undo) : std::nullopt;
        if (!fresh || ::rename(staged.c_str(), fresh->c_str()) != 0)
            return fail("it waits in " + staged.string() + ": " + systemError());
        target = *fresh;
    }
    return std::string(platform::kProgramDirectory) + kUndoName + "\\" +
           target.filename().string() + "\\";
}

std::vector<fs::path> UndoMove::finishLeftovers() {
    std::vector<fs::path> again;
    std::error_code ec;
    std::vector<fs::path> staged;
    for (fs::directory_iterator it(stagingFolder(), ec), end; !ec && it != end; it.increment(ec))
        staged.push_back(it->path());
    for (const fs::path& folder : staged) {
        // Only a folder the guard made: one planted there is not followed.
        if (!trustedRecordFolder(folder)) continue;
        // A copy cut short: its original is still in place.
        platform::removeHostTree(folder / kCopyName);
        const std::vector<UndoRecord::Entry> entries = UndoRecord::read(folder);
        const auto host =
            entries.size() == 1 ? platform::hostPath(prefix_, entries[0].path) : std::nullopt;
        const UniqueFd record = openFolderAt(AT_FDCWD, folder.c_str());
        if (!host || !record.valid()) {
            platform::removeHostTree(folder);
            continue;
        }
        const std::string winPath = entries[0].path;
        const std::string name = host->filename().string();
        struct stat st {};
        const bool kept = ::fstatat(record.get(), kKeptName, &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!kept && ::fstatat(record.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // The guard stopped before the move: the file is where it was.
            platform::removeHostTree(folder);
            again.push_back(*host);
            continue;
        }
        log_("Guard: finishing the move of " + winPath +
             " into an undo record, left when the guard before was stopped.");
        platform::Result<std::string> done = fail("");
        if (kept) {
            done = commit(folder);
        } else {
            const std::vector<std::string> trojans = CleanJournal::trojansOf(folder);
            const auto real = realFolderOf(*host);
            const UniqueFd from = real ? openRealFolder(*real) : UniqueFd();
            done = finishStaged(folder, name, from.valid() ? from.get() : -1, winPath,
                                trojans.empty() ? std::string() : trojans.front());
        }
        if (done) {
            log_("Guard: " + winPath + " moved into the undo record " + *done);
        } else {
            log_("Guard: could not move " + winPath + " into an undo record: " + done.error() +
                 ".");
            again.push_back(*host);
        }
    }
    return again;
}

}  // namespace velmora
