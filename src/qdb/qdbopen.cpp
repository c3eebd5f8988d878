// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and closing a database file: the container is read front to back, its sections are
// copied (deciphered when protected) into the two working files, and the index is parsed.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/files.h"
#include "qdb/qdb.h"
#include "qdb/qdberrors.h"
#include "qdb/qdbformat.h"

namespace velmora {

namespace {

// Owns one descriptor and closes it on scope exit when it is not negative; copying is deleted so
// the descriptor is closed only once. In open() it closes the database file on every way out,
// including the exceptions thrown by openContainer and notValid.
class FdCloser {
  public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

  private:
    int fd_;
};

// Creates the empty database under a name that does not exist yet.
bool createEmptyDatabase(const std::string& name) {
    // O_EXCL makes the call fail when the name appeared in the meantime, so an existing file is
    // never overwritten.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = platform::writeAll(fd, kQdbEmptyDatabase.data(), kQdbEmptyDatabase.size());
    // The result of close counts as well, since a write error may only show there; on any failure
    // the half-written file is unlinked, so no truncated database stays under the name.
    ok = (::close(fd) == 0) && ok;
    if (!ok) ::unlink(name.c_str());
    return ok;
}

// Opens the database read-only; when it does not exist, creates the empty database and opens it
// again. Returns a negative descriptor when either step fails. O_NONBLOCK keeps the open from
// waiting on a FIFO or device; open() then rejects anything that is not a regular file.
int openDatabaseFile(const std::string& name) {
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(name.c_str(), flags);
    // Only ENOENT leads to creation; a permission error or any other failure is returned as it is.
    if (fd < 0 && errno == ENOENT && createEmptyDatabase(name)) fd = ::open(name.c_str(), flags);
    return fd;
}

}  // namespace

// An empty folder means the system's temporary directory, which openContainer looks up at each
// open.
TQDB::TQDB(std::filesystem::path tempFolder) : tempFolder_(std::move(tempFolder)) {}

// close() calls the message and progress handlers, which may throw; a destructor must not let that
// escape.
TQDB::~TQDB() {
    try {
        if (open_) close();
    } catch (...) {
        // a progress handler failed while closing; the working files are gone anyway
    }
}

// Made absolute against the current directory and normalised lexically, without resolving links:
// "a/../b.qdb" run from "/home/x" gives "/home/x/b.qdb".
std::string TQDB::expandName(const std::string& name) const {
    return std::filesystem::absolute(name).lexically_normal().string();
}

void TQDB::setPassword(const std::string& password) {
    // Truncated to kQdbMaxPasswordLength, the same limit the writer applies, so both sides check
    // the same prefix.
    password_ = password.substr(0, kQdbMaxPasswordLength);
}

// An equal name returns at once, with no reopen and no OnFileAssigned. On any exception the
// database is closed and the name cleared before rethrowing, so a failed open never leaves a name
// without an open file. An empty name only closes.
void TQDB::setFileName(const std::string& name) {
    try {
        std::string newName = (expandedFileNames_ && !name.empty()) ? expandName(name) : name;
        if (newName == fileName_) return;
        if (open_) close();
        fileName_ = newName;
        if (!fileName_.empty()) fileName_ = qdbWithDefaultExtension(fileName_);
        if (!fileName_.empty()) open();
        if (OnFileAssigned) OnFileAssigned();
    } catch (...) {
        close();
        fileName_.clear();
        throw;
    }
}

// Makes this object a read-only view of another open database. It takes its own descriptor of the
// data file and copies the parsed items, the hidden entries and the settings, then puts the
// position on the first item. Throws EQDBNoFile when the source is not open.
void TQDB::shareOpenFile(const TQDB& from) {
    if (open_) close();
    if (!from.open_) throw EQDBNoFile(kMsgNoFile);
    // readDataOf duplicates the descriptor, so closing either object leaves the other's data
    // readable; no index file is taken, since loadIndex has already closed it.
    if (!workFiles_.readDataOf(from.workFiles_)) throw qdbFileError(-1, from.fileName_);
    fileName_ = from.fileName_;
    readOnly_ = true;
    caseSensitive_ = from.caseSensitive_;
    items_ = from.items_;
    hidden_ = from.hidden_;
    dataLength_ = from.dataLength_;
    cache_.setLimit(from.cache_.limit());
    itemIndex_ = 0;
    currentKey_ = items_.empty() ? std::string() : items_.front().first;
    open_ = true;
    updateFlags();
}

// Always throws; open() uses it to turn parse failures into EQDBIndexError.
void TQDB::notValid() const {
    throw EQDBIndexError(qdbFormat(kMsgNotValid, fileName_));
}

// `kind` is 0 while opening and 1 while closing, as the callers in this file pass it.
void TQDB::progress(int percent, int kind) {
    if (ProgressUpdate) ProgressUpdate(percent, kind);
}

// The descriptor is closed by FdCloser whatever happens. Allocation, length and range errors, as
// well as list and index parse errors from a malformed container, all become EQDBIndexError
// through notValid. EQDBFileError and EQDBInvalidPW pass through unchanged.
void TQDB::open() {
    int fd = openDatabaseFile(fileName_);
    if (fd < 0) throw qdbFileError(-1, fileName_);
    FdCloser closer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw qdbFileError(-1, fileName_);
    // Only the owner's write bit is checked. The flag is set here and never cleared.
    if ((st.st_mode & S_IWUSR) == 0) readOnly_ = true;
    try {
        openContainer(fd);
    } catch (const std::bad_alloc&) {
        notValid();
    } catch (const std::length_error&) {
        notValid();
    } catch (const std::out_of_range&) {
        notValid();
    } catch (const EQDBListError&) {
        notValid();
    } catch (const QdbBadIndex&) {
        notValid();
    } catch (const QdbIndexTooLarge&) {
        notValid();
    }
}

// The container is read in this order: a 4-byte signature; then either the password marker, a
// check block and the data length, or the data length directly; the data section; the index
// marker; the index length; and the index section. A protected file is recognised only by its
// second 4 bytes equalling the marker, which is why the writer refuses an unprotected data length
// of that value.
void TQDB::openContainer(int fd) {
    // Built once and thrown as a copy at each format error.
    const EQDBFileError badFile(qdbFormat(kMsgNotValid, fileName_));
    uint8_t head[4];
    if (platform::readFull(fd, head, 4) != 4 || std::memcmp(head, kQdbSignature.data(), 4) != 0) {
        throw badFile;
    }
    if (platform::readFull(fd, head, 4) != 4) throw badFile;
    bool protectedFile = std::memcmp(head, kQdbPasswordMarker.data(), 4) == 0;
    if (protectedFile) {
        QdbKey stored{};
        if (platform::readFull(fd, stored.data(), stored.size()) != stored.size()) throw badFile;
        // The handler is asked only when no password has been set; its answer is truncated by
        // setPassword.
        if (password_.empty() && OnDemandPassword) {
            std::string given;
            OnDemandPassword(given);
            setPassword(given);
        }
        // A wrong password fails here, before any working file is created.
        if (qdbPasswordCheck(password_) != stored) throw EQDBInvalidPW(kMsgInvalidPW);
        cipherKey_ = qdbCipherKey(password_);
        // In a protected file the data length follows the check block, so it is read again; in an
        // unprotected file `head` already holds it.
        if (platform::readFull(fd, head, 4) != 4) throw badFile;
    }
    int32_t dataLength = qdbReadInt32(head);
    if (dataLength < 0) throw badFile;
    // Reserving dataLength bytes makes a full disk fail here rather than during the copy; create
    // itself falls back to in-memory files.
    if (!workFiles_.create(
            tempFolder_.empty() ? std::filesystem::temp_directory_path() : tempFolder_,
            uint64_t(dataLength))) {
        throw qdbFileError(-1, fileName_);
    }
    // dataLength_ is set only after the whole section has been copied.
    copySection(fd, workFiles_.dataFd(), dataLength, protectedFile);
    dataLength_ = dataLength;
    if (platform::readFull(fd, head, 4) != 4 || std::memcmp(head, kQdbIndexMarker.data(), 4) != 0) {
        throw badFile;
    }
    // A negative index length is rejected before the value is read again as a count.
    if (platform::readFull(fd, head, 4) != 4 || qdbReadInt32(head) < 0) throw badFile;
    int32_t indexLength = qdbReadInt32(head);
    copySection(fd, workFiles_.indexFd(), indexLength, protectedFile);
    loadIndex(static_cast<uint64_t>(indexLength));
}

// Copies `length` bytes in blocks of qdbCipherBlockSize(length) and deciphers each block in place
// when the file is protected. With 4096-byte blocks, for example, a 10000-byte section is copied
// as 4096, 4096 and 1808 bytes. A zero length gives an empty buffer, and the loop never runs. A
// short read reports the file as not valid; a failed write reports a file error.
void TQDB::copySection(int in, int out, int64_t length, bool protectedFile) {
    size_t block = qdbCipherBlockSize(static_cast<size_t>(length));
    std::vector<uint8_t> buffer(std::min<size_t>(block, static_cast<size_t>(length)));
    for (int64_t left = length; left > 0;) {
        size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block)));
        if (platform::readFull(in, buffer.data(), n) != n) {
            throw EQDBFileError(qdbFormat(kMsgNotValid, fileName_));
        }
        if (protectedFile) qdbCipherBlock(buffer.data(), n, cipherKey_);
        if (!platform::writeAll(out, buffer.data(), n)) throw qdbFileError(-1, fileName_);
        left -= static_cast<int64_t>(n);
    }
}

// The visitor receives the entry count first and then each entry. After parsing, the index file is
// closed, the items are reversed, the position goes to the first item and the database is marked
// open; case sensitivity comes from the hidden entry, when there is one.
void TQDB::loadIndex(uint64_t indexLength) {
    QdbIndexVisitor visitor;
    visitor.onCount = [&](int32_t count) {
        // Each entry takes at least 13 bytes: never trust N beyond what the section holds.
        uint64_t fits = indexLength >= 4 ? (indexLength - 4) / 13 : 0;
        items_.reserve(static_cast<size_t>(std::min<uint64_t>(fits, count)));
        // For 250 entries the step is 26, so addEntry reports progress at entries 0, 26, 52 and so
        // on, about ten times.
        progressStep_ = count / 10 + 1;
    };
    visitor.onEntry = [&](int32_t i, std::string key, const TIndex& entry) {
        addEntry(i, std::move(key), entry);
    };
    qdbParseIndex(workFiles_.indexFd(), indexLength, visitor);
    workFiles_.closeIndex();
    itemIndex_ = 0;
    // The writer stores keys in descending order, so reversing puts items_ into ascending order.
    std::reverse(items_.begin(), items_.end());
    progress(0, 0);
    currentKey_ = items_.empty() ? std::string() : items_.front().first;
    open_ = true;
    updateFlags();
    // caseSensitive_ keeps its earlier value (false after close) when the hidden entry is absent.
    if (HiddenExists("QDBCaseSensitive")) caseSensitive_ = ReadHiddenBoolean("QDBCaseSensitive");
}

// Hidden entries go into the hidden_ map, where a repeated key clears both lists and throws
// EQDBIndexError; items are appended with no duplicate check. The progress step used here is the
// one set by onCount.
void TQDB::addEntry(int32_t i, std::string key, const TIndex& entry) {
    if (entry.Flags & kQdbHidden) {
        if (!hidden_.emplace(std::move(key), entry).second) {
            hidden_.clear();
            items_.clear();
            throw EQDBIndexError(qdbFormat(kMsgIndexFull, fileName_));
        }
    } else {
        items_.emplace_back(std::move(key), entry);
    }
    if (i % progressStep_ == 0) {
        if (ProcessMessages) ProcessMessages();
        // The product is computed in 64 bits so that i*10 cannot overflow int; with a step of 26,
        // entry 52 reports 20.
        progress(static_cast<int>(static_cast<int64_t>(i) * 10 / progressStep_), 0);
    }
}

// Can be called when nothing is open: everything is reset, and the final progress call is made
// only when a database was open. The working files are removed and the password cleared, so a
// later open asks for the password again.
void TQDB::close() {
    progressStep_ = Count() / 10 + 1;
    hidden_.clear();
    // The loop only calls the message and progress handlers; it does no work on the items.
    for (int i = 0; open_ && i < Count(); ++i) {
        if (i % progressStep_ == 0) {
            if (ProcessMessages) ProcessMessages();
            progress(static_cast<int>(static_cast<int64_t>(i) * 10 / progressStep_), 1);
        }
    }
    items_.clear();
    cache_.clear();
    workFiles_.remove();
    if (open_) progress(0, 1);
    itemIndex_ = 0;
    currentKey_.clear();
    dataLength_ = 0;
    caseSensitive_ = false;
    open_ = false;
    bof_ = eof_ = false;
    password_.clear();
}

}  // namespace velmora
