// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <regex>
#include <set>

#include "environment/paths.h"
#include "environment/windowsfiles.h"
#include "platform/atomicfile.h"
#include "platform/mountinfo.h"
#include "support/otheruser.h"
#include "support/tempfolder.h"
#include "support/testprefix.h"

namespace fs = std::filesystem;

namespace velmora::platform {
namespace {

using test::PrefixTest;
using test::readHostFile;
using test::writeHostFile;

// Tests the platform file layer against a temporary prefix whose Windows-style drive paths map to
// host folders. It covers listing, DOS time packing, opening for read, attributes, delete, move,
// executable checks, temporary names, exclusive folders, tree removal and atomic writes. Most
// tests build host files, FIFOs, sockets and symbolic links by hand, then call the layer through
// drive paths and check both its result and the host files. The helpers read a file's own
// permission bits through lstat, bind a Unix socket to leave a socket file and collect a DirSearch
// listing into a map by name.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

void makeSocket(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array, and the terminating null needs one more byte, so a longer path
    // would overflow the copy below.
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    // Binding creates the socket file; closing the descriptor afterwards leaves that file in
    // place.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

std::map<std::string, DirEntry> listAll(const fs::path& folder) {
    std::map<std::string, DirEntry> found;
    DirSearch search(folder);
    DirEntry entry;
    while (search.next(entry)) found[entry.name] = entry;
    return found;
}

TEST_F(PrefixTest, DirSearchListsFilesAndFoldersOnly) {
    fs::path d = env.mapDrive('d');
    fs::path outside = env.makeFolder("outside");
    writeHostFile(d / "a.txt", "12345");
    writeHostFile(d / "ro.txt", "");
    fs::permissions(d / "ro.txt", fs::perms::owner_write, fs::perm_options::remove);
    writeHostFile(outside / "target.bin", "0123456789");
    fs::create_directory(d / "sub");
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
    makeSocket(d / "sock");
    fs::create_directory_symlink(outside, d / "folderlink");
    fs::create_symlink(outside / "target.bin", d / "filelink");
    fs::create_symlink(d / "missing", d / "dangling");
    fs::create_symlink(d / "fifo", d / "fifolink");
    fs::create_symlink("/dev/null", d / "devlink");

    auto found = listAll(d);
    std::set<std::string> names;
    for (const auto& [name, entry] : found) names.insert(name);
    // FIFOs, sockets, folder links, dangling links and links to a FIFO or a device are all left
    // out; only a link that ends at a regular file is kept.
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "filelink", "ro.txt", "sub"}));
    EXPECT_EQ(found["a.txt"].attr, kAttrArchive);
    EXPECT_EQ(found["a.txt"].size, 5u);
    // Taking away the owner's write bit is what makes the file read-only here.
    EXPECT_EQ(found["ro.txt"].attr, kAttrArchive | kAttrReadOnly);
    // A folder carries the directory bit alone, without archive.
    EXPECT_EQ(found["sub"].attr, kAttrDirectory);
    EXPECT_EQ(found["filelink"].attr, kAttrArchive);
    EXPECT_EQ(found["filelink"].size, 10u);  // the target's
}

TEST_F(PrefixTest, DirSearchGivesTheLastWriteAsDosTime) {
    fs::path d = env.mapDrive('d');
    writeHostFile(d / "dated.txt", "x");
    std::tm local{};
    local.tm_year = 2001 - 1900;
    // tm_mon counts from 0, so 1 is February and packs as 2.
    local.tm_mon = 1;
    local.tm_mday = 3;
    local.tm_hour = 4;
    local.tm_min = 5;
    local.tm_sec = 7;
    local.tm_isdst = -1;
    timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (d / "dated.txt").c_str(), times, 0), 0);

    auto found = listAll(d);
    // Year 2001 packs as 21 in bits 25 and up, then month, day, hour and minute fields; 7 seconds
    // halve to 3, so odd seconds are rounded down.
    uint32_t expected = ((2001u - 1980) << 25) | (2u << 21) | (3u << 16) | (4u << 11) | (5u << 5) |
                        3u;  // seconds in units of two
    EXPECT_EQ(found["dated.txt"].dosTime, expected);
}

TEST(DosTime, ClampsToTheRangeDosDatesCover) {
    // A time before 1980 packs as month 1, day 1 with every other field zero.
    EXPECT_EQ(packDosTime(-100000), (1u << 21) | (1u << 16));  // 1980-01-01 00:00:00
    std::tm far{};
    far.tm_year = 2200 - 1900;
    far.tm_mday = 1;
    far.tm_isdst = -1;
    // Past the last year the seven-bit field holds (1980 + 127), the time packs as the last moment
    // of that year: 12/31, 23:59 and 29 units of two seconds, which is 58 seconds.
    EXPECT_EQ(packDosTime(std::mktime(&far)),
              (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u);
}

TEST(DirSearch, AMissingFolderYieldsNothing) {
    DirSearch search("/nonexistent/velmora");
    DirEntry entry;
    EXPECT_FALSE(search.next(entry));
}

// The real root holds mount points of proc, sysfs and the like on any Linux.
TEST(DirSearch, LeavesOutPseudoFileSystemMountPoints) {
    // Only mount points directly below / are collected, since the listing is of / alone.
    std::set<std::string> pseudo;
    for (const auto& mount : readMountTable()) {
        fs::path point(mount.mountPoint);
        if (point.parent_path() == "/" && point != "/" && isPseudoFileSystem(mount.fsType))
            pseudo.insert(point.filename().string());
    }
    if (pseudo.empty()) GTEST_SKIP() << "no pseudo file system mounted below /";
    auto found = listAll("/");
    EXPECT_FALSE(found.empty());
    for (const auto& name : pseudo) EXPECT_EQ(found.count(name), 0u) << name;
}

TEST_F(PrefixTest, OpenForReadAcceptsRegularFilesOnly) {
    fs::path d = env.mapDrive('d');
    writeHostFile(d / "file.txt", "abc");
    fs::create_symlink(d / "file.txt", d / "link.txt");
    // The FIFO must be refused without being opened the blocking way, or the test would hang.
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);  // no writer: a blocking open hangs
    fs::create_directory(d / "folder");

    EXPECT_TRUE(openForRead(prefix(), "D:\\file.txt").valid());
    // Names match in any case, and a link to a regular file is followed.
    EXPECT_TRUE(openForRead(prefix(), "d:\\LINK.TXT").valid());
    // Q: is not mapped to any folder, so it fails like a missing file.
    for (std::string_view bad : {"D:\\fifo", "D:\\folder", "D:\\missing", "Q:\\x"}) {
        EXPECT_FALSE(openForRead(prefix(), bad).valid()) << bad;
    }
    // A character device is not a regular file, even through the host-path call.
    EXPECT_FALSE(openHostForRead("/dev/null").valid());
}

TEST_F(PrefixTest, UniqueFdClosesAndMoves) {
    fs::path file = env.writeFile("C:\\f.txt", "x");
    UniqueFd a = openHostForRead(file);
    int raw = a.get();
    UniqueFd b = std::move(a);
    // A moved-from UniqueFd no longer owns the descriptor, so it will not close it a second time.
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.get(), raw);
    b = UniqueFd();
    // Assigning an empty UniqueFd closes the one held before.
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);  // closed
}

TEST_F(PrefixTest, FileExistsOnlyForFiles) {
    env.writeFile("C:\\f.txt", "x");
    // The link points at a missing target, so it counts as no file.
    fs::create_symlink(env.base() / "missing", env.host("C:\\dangling"));
    EXPECT_TRUE(fileExists(prefix(), "c:\\F.TXT"));
    EXPECT_FALSE(fileExists(prefix(), "C:\\windows"));
    EXPECT_FALSE(fileExists(prefix(), "C:\\dangling"));
    EXPECT_FALSE(fileExists(prefix(), "C:\\nothing"));
}

TEST_F(PrefixTest, AttributesMapTheOwnerWritePermission) {
    fs::path file = env.writeFile("C:\\f.txt", "x");
    fs::path dot = env.writeFile("C:\\.hidden", "x");
    fs::permissions(file, fs::perms(0644));
    EXPECT_EQ(getAttributes(prefix(), "C:\\f.txt"), kAttrArchive);
    // A leading dot does not give the hidden bit.
    EXPECT_EQ(getAttributes(prefix(), "C:\\.hidden"), kAttrArchive);  // a dot is not hidden
    EXPECT_EQ(getAttributes(prefix(), "C:\\windows"), kAttrDirectory);
    EXPECT_EQ(getAttributes(prefix(), "C:\\missing"), std::nullopt);

    EXPECT_TRUE(setAttributes(prefix(), "C:\\f.txt", kAttrReadOnly | kAttrHidden | kAttrSystem));
    // The requested read-only clears every write bit from 0644; the hidden and system bits leave
    // no trace in the mode.
    EXPECT_EQ(modeOf(file), 0444u);
    // Reading back gives archive and read-only only, since hidden and system are not stored.
    EXPECT_EQ(getAttributes(prefix(), "C:\\f.txt"), kAttrArchive | kAttrReadOnly);

    // Clearing read-only gives the owner write permission and changes no other bit.
    fs::permissions(file, fs::perms(0400));
    EXPECT_TRUE(setAttributes(prefix(), "C:\\f.txt", kAttrArchive));
    // From 0400, clearing read-only adds just the owner write bit, giving 0600.
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_TRUE(setAttributes(prefix(), "C:\\f.txt", kAttrNormal));
    // kAttrNormal on a writable file leaves its mode as it is.
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_FALSE(setAttributes(prefix(), "C:\\missing", kAttrNormal));
}

TEST_F(PrefixTest, DeleteFileRemovesTheLinkNotItsTarget) {
    fs::path d = env.mapDrive('d');
    writeHostFile(d / "target.txt", "keep");
    fs::create_symlink(d / "target.txt", env.host("C:\\link.txt"));
    // The name matches in another case, and only the link goes; its target keeps its content.
    EXPECT_TRUE(deleteFile(prefix(), "C:\\LINK.txt"));
    EXPECT_FALSE(env.exists("C:\\link.txt"));
    EXPECT_EQ(readHostFile(d / "target.txt"), "keep");

    // A folder is not deleted, and its contents stay.
    EXPECT_FALSE(deleteFile(prefix(), "C:\\windows"));
    EXPECT_TRUE(env.exists("C:\\windows\\win.ini"));
    EXPECT_FALSE(deleteFile(prefix(), "C:\\missing.txt"));
    EXPECT_TRUE(deleteFile(prefix(), "D:\\target.txt"));
    EXPECT_FALSE(fs::exists(d / "target.txt"));
}

TEST_F(PrefixTest, MoveFileNeverReplacesATarget) {
    env.writeFile("C:\\a.txt", "a");
    env.writeFile("C:\\b.txt", "b");
    EXPECT_FALSE(moveFile(prefix(), "C:\\a.txt", "C:\\b.txt"));
    // A target that differs only in case counts as taken, so neither file changes.
    EXPECT_FALSE(moveFile(prefix(), "C:\\a.txt", "C:\\B.TXT"));  // exists in another case
    EXPECT_EQ(env.readFile("C:\\a.txt"), "a");
    EXPECT_EQ(env.readFile("C:\\b.txt"), "b");

    // The source matches in any case and may move into another folder.
    EXPECT_TRUE(moveFile(prefix(), "C:\\A.TXT", "C:\\windows\\c.txt"));
    EXPECT_FALSE(env.exists("C:\\a.txt"));
    EXPECT_EQ(env.readFile("C:\\windows\\c.txt"), "a");
    // A failed move of a missing source creates nothing at the target.
    EXPECT_FALSE(moveFile(prefix(), "C:\\missing", "C:\\other"));
    EXPECT_FALSE(env.exists("C:\\other"));
}

TEST_F(PrefixTest, MoveFileToAnotherFileSystemCopiesThenRemoves) {
    // /dev/shm is a memory file system, apart from the test's temporary folder.
    std::string pattern = "/dev/shm/velmora-move-XXXXXX";
    struct stat here {
    }, there{};
    if (!::mkdtemp(pattern.data())) GTEST_SKIP() << "no /dev/shm here";
    const fs::path other(pattern);
    // The cross-file-system path is taken only when st_dev differs; otherwise the new folder is
    // removed and the test skipped.
    if (::stat(env.base().c_str(), &here) != 0 || ::stat(other.c_str(), &there) != 0 ||
        here.st_dev == there.st_dev) {
        fs::remove_all(other);
        GTEST_SKIP() << "/dev/shm is on the same file system";
    }
    // S: is mapped onto the /dev/shm folder, so moves from C: to S: cross file systems.
    env.mapDriveTo('s', other);
    // 200000 bytes is large enough that the copy must take more than one small write to finish.
    const std::string big(200000, 'x');
    env.writeFile("C:\\big.exe", big);
    fs::create_symlink("/etc/hostname", env.host("C:\\link.exe"));
    env.writeFile("S:\\taken.exe", "keep");

    EXPECT_TRUE(moveFile(prefix(), "C:\\big.exe", "S:\\big.exe"));
    EXPECT_FALSE(env.exists("C:\\big.exe"));
    EXPECT_EQ(readHostFile(other / "big.exe"), big);
    EXPECT_TRUE(moveFile(prefix(), "C:\\link.exe", "S:\\link.exe"));
    // The link is recreated as a link with the same target text, and the original is removed.
    EXPECT_EQ(fs::read_symlink(other / "link.exe"), "/etc/hostname");  // the link, not its file
    EXPECT_FALSE(fs::is_symlink(env.host("C:\\link.exe")));
    env.writeFile("C:\\new.exe", "new");
    // The taken check ignores case across file systems too, and a refused move leaves both files
    // as they were.
    EXPECT_FALSE(moveFile(prefix(), "C:\\new.exe", "S:\\TAKEN.EXE"));
    EXPECT_EQ(env.readFile("C:\\new.exe"), "new");
    EXPECT_EQ(readHostFile(other / "taken.exe"), "keep");
    // The folder is outside the prefix, so it is removed here by hand.
    fs::remove_all(other);
}

TEST_F(PrefixTest, BinaryExecutablesBeginWithMzOrElf) {
    struct Case {
        const char* name;
        std::string content;
        bool executable;
    };
    const Case cases[] = {{"dos.exe", "MZ\x90\x00", true},
                          {"two.com", "MZ", true},
                          {"elf",
                           "\x7f"
                           "ELF\x02\x01",
                           true},
                          {"text.exe", "Hello", false},
                          {"short", "M", false},
                          {"empty", "", false},
                          {"lower.exe", "mz", false}};
    for (const auto& c : cases) env.writeFile(std::string("C:\\") + c.name, c.content);
    for (const auto& c : cases) {
        EXPECT_EQ(isBinaryExecutable(prefix(), std::string("C:\\") + c.name), c.executable)
            << c.name;
    }
    ASSERT_EQ(::mkfifo(env.host("C:\\fifo").c_str(), 0600), 0);
    // A FIFO is not read as a file, and a missing name is simply not executable.
    EXPECT_FALSE(isBinaryExecutable(prefix(), "C:\\fifo"));
    EXPECT_FALSE(isBinaryExecutable(prefix(), "C:\\missing"));
}

TEST_F(PrefixTest, TempFolderIsCreatedWhenMissing) {
    fs::remove(env.host("C:\\windows\\temp"));
    // The returned folder ends with a backslash, so a file name can be appended directly.
    EXPECT_EQ(tempFolder(prefix()), "C:\\windows\\temp\\");
    EXPECT_TRUE(fs::is_directory(env.host("C:\\windows\\temp")));
}

TEST_F(PrefixTest, TempFilesAreNewAndNamedAfterThePrefix) {
    const std::regex pattern(R"(C:\\windows\\temp\\QDB[0-9A-F]{4}\.TMP)");
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        auto name = createTempFile(prefix(), "C:\\windows\\temp", "QDB");
        ASSERT_TRUE(name);
        EXPECT_TRUE(std::regex_match(*name, pattern)) << *name;
        EXPECT_EQ(env.readFile(*name), "");
        names.insert(*name);
    }
    // Twenty calls give twenty different names, since each one creates its file.
    EXPECT_EQ(names.size(), 20u);

    auto longer = createTempFile(prefix(), "C:\\windows\\temp\\", "QDDX");
    ASSERT_TRUE(longer);
    // A folder given with a trailing backslash works the same, and a longer prefix is cut to three
    // characters, QDDX to QDD.
    EXPECT_TRUE(std::regex_match(*longer, std::regex(R"(C:\\windows\\temp\\QDD[0-9A-F]{4}\.TMP)")));
    EXPECT_EQ(createTempFile(prefix(), "C:\\nofolder", "QDB"), std::nullopt);
    // A missing folder and a prefix that reaches outside the folder both yield no name.
    EXPECT_EQ(createTempFile(prefix(), "C:\\windows\\temp", "..\\"), std::nullopt);
}

TEST_F(PrefixTest, TempFileNeverTakesANameThatExists) {
    // Every name but one is taken (in lower case, which a Windows program sees as the same
    // name), and one by a dangling link that an open with O_CREAT alone would follow.
    fs::path temp = env.host("C:\\windows\\temp");
    char name[16];
    // The loop starts at 1, so number 0 is never created; the expectations below show that
    // createTempFile never uses it either.
    for (unsigned n = 1; n <= 0xFFFF; ++n) {
        if (n == 0x1234) continue;
        std::snprintf(name, sizeof name, "abc%04x.tmp", n);
        if (n == 0x4321) {
            std::snprintf(name, sizeof name, "ABC%04X.TMP", n);
            fs::create_symlink(env.base() / "victim", temp / name);
            continue;
        }
        // O_EXCL makes each create fail rather than reuse a file left by an earlier run.
        int fd = ::open((temp / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    EXPECT_EQ(createTempFile(prefix(), "C:\\windows\\temp", "ABC"),
              "C:\\windows\\temp\\ABC1234.TMP");
    EXPECT_EQ(createTempFile(prefix(), "C:\\windows\\temp", "ABC"), std::nullopt);
    // The dangling link's target is never created, so its name was treated as taken and not opened
    // through.
    EXPECT_FALSE(fs::exists(env.base() / "victim"));
}

TEST_F(PrefixTest, CreateFolderExclusiveFailsWhenTheNameExists) {
    EXPECT_TRUE(createFolderExclusive(prefix(), "C:\\windows\\temp\\vr$1001"));
    EXPECT_TRUE(fs::is_directory(env.host("C:\\windows\\temp\\vr$1001")));
    EXPECT_FALSE(createFolderExclusive(prefix(), "C:\\windows\\temp\\vr$1001"));
    // The same name in upper case counts as existing.
    EXPECT_FALSE(createFolderExclusive(prefix(), "C:\\WINDOWS\\TEMP\\VR$1001"));
    // An existing file blocks the name too, and a missing parent folder fails rather than being
    // created.
    EXPECT_FALSE(createFolderExclusive(prefix(), "C:\\windows\\win.ini"));
    EXPECT_FALSE(createFolderExclusive(prefix(), "C:\\missing\\sub"));
}

TEST_F(PrefixTest, RemoveTreeNeverFollowsLinks) {
    fs::path outside = env.makeFolder("outside");
    writeHostFile(outside / "keep.txt", "keep");
    fs::path tree = env.host("C:\\windows\\temp\\vr1002");
    writeHostFile(tree / "a" / "b" / "file.txt", "x");
    fs::create_directory_symlink(outside, tree / "a" / "outlink");
    fs::create_symlink(outside / "keep.txt", tree / "filelink");
    ASSERT_EQ(::mkfifo((tree / "fifo").c_str(), 0600), 0);
    fs::permissions(tree / "a" / "b" / "file.txt", fs::perms(0400));
    // The innermost folder is made read-only with a read-only file in it, so removal must handle
    // the permissions rather than fail on them.
    fs::permissions(tree / "a" / "b", fs::perms(0500));

    // Root passes over permissions: the read-only folder is met as its owner meets it.
    if (test::runningAsRoot()) {
        // The tree is given to another user and removed as that user, so its permissions apply as
        // they would for their owner.
        test::giveTreeToOtherUser(env.base());
        EXPECT_EQ(test::runAsOtherUser(
                      [&] { return removeTree(prefix(), "C:\\windows\\temp\\VR1002") ? 0 : 1; }),
                  0);
    } else {
        EXPECT_TRUE(removeTree(prefix(), "C:\\windows\\temp\\VR1002"));
    }
    // symlink_status checks the tree's own name, so a leftover link would be caught too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    // The links inside the tree are removed themselves; the folder and file they point to survive.
    EXPECT_EQ(readHostFile(outside / "keep.txt"), "keep");

    // Removing a tree that is already gone still counts as success.
    EXPECT_TRUE(removeTree(prefix(), "C:\\windows\\temp\\vr1002"));  // already gone
    EXPECT_FALSE(removeTree(prefix(), "C:\\"));
    EXPECT_FALSE(removeTree(prefix(), "Z:\\"));
    // A drive root, an unmapped drive and a path holding .. are refused, and the real Windows
    // folder survives.
    EXPECT_FALSE(removeTree(prefix(), "C:\\windows\\.."));
    EXPECT_TRUE(env.exists("C:\\windows\\win.ini"));
}

// A file written a piece at a time: pieces of every size end up in order, and a writer that
// gives up leaves the old file as it was, with no temporary file beside it.
TEST(AtomicFile, AStreamedFileIsWholeOrNotWrittenAtAll) {
    test::TempFolder dir;
    const fs::path file = dir.path() / "system.reg";
    // The string form writes the first version that the streamed form must replace.
    ASSERT_TRUE(writeFileAtomically(file, "old"));
    const std::string large(200000, 'x'), middling(70000, 'y');
    ASSERT_TRUE(writeFileAtomically(file, [&](const ChunkSink& put) {
        // The pieces include an empty one, which must add nothing, so the file is exactly the
        // joined pieces.
        return put("a") && put(large) && put("b") && put(middling) && put("") && put("c");
    }));
    EXPECT_EQ(readWholeFile(file), "a" + large + "b" + middling + "c");
    EXPECT_FALSE(writeFileAtomically(file, [&](const ChunkSink& put) {
        put(large);
        // Returning false after writing a piece abandons the write even though data has already
        // gone out.
        return false;
    }));
    EXPECT_EQ(readWholeFile(file), "a" + large + "b" + middling + "c");
    // One entry means only the target remains, with no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace velmora::platform
