// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dirsearchat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/mountinfo.h"
#include "support/testprefix.h"

namespace fs = std::filesystem;

namespace velmora::platform {
namespace {

// Checks that DirSearchAt, which lists a folder through a directory file descriptor, follows the
// same rules as the path-based DirSearch and opens names below that descriptor without following
// links. The fixture builds one folder with a regular file, a subfolder, a FIFO and three symbolic
// links. listAll drains a search through next() into Listed records of name, attributes and size,
// so two listings compare with ==. A search is checked with opened() first, and its fd() is the
// base for the openat-style helpers until detach() sets it to -1.
struct Listed {
    std::string name;
    uint32_t attr;
    uint64_t size;
    bool operator==(const Listed&) const = default;
};

template <typename Search>
std::vector<Listed> listAll(Search& search) {
    std::vector<Listed> out;
    DirEntry entry;
    while (search.next(entry)) out.push_back({entry.name, entry.attr, entry.size});
    return out;
}

class DirSearchAtTest : public test::PrefixTest {
  protected:
    // The folder holds file.txt (5 bytes), sub/inner, a FIFO, a link to the file, a link to the
    // folder and a link to a missing target.
    DirSearchAtTest() : folder(env.makeFolder("listing")) {
        test::writeHostFile(folder / "file.txt", "12345");
        test::writeHostFile(folder / "sub" / "inner", "");
        ::mkfifo((folder / "pipe").c_str(), 0600);
        fs::create_symlink(folder / "file.txt", folder / "alias");
        fs::create_directory_symlink(folder / "sub", folder / "sublink");
        fs::create_symlink(folder / "gone", folder / "dangling");
    }
    fs::path folder;
};

TEST_F(DirSearchAtTest, ListsByTheSameRulesAsASearchByPath) {
    DirSearch byPath(folder);
    // AT_FDCWD with an absolute path opens the folder the same way a path search names it.
    DirSearchAt relative(AT_FDCWD, folder.string(), true);
    ASSERT_TRUE(relative.opened());
    auto listed = listAll(relative);
    // Both listings come from the same folder, so even their order must match.
    EXPECT_EQ(listed, listAll(byPath));
    std::vector<std::string> names;
    for (const auto& entry : listed) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    // The FIFO, the folder link and the dangling link are left out; the link to a regular file is
    // listed.
    EXPECT_EQ(names, (std::vector<std::string>{"alias", "file.txt", "sub"}));
}

TEST_F(DirSearchAtTest, ASubfolderLinkIsNeverOpenedWithoutFollowing) {
    DirSearchAt parent(AT_FDCWD, folder.string(), true);
    // Opening a child below the parent's descriptor succeeds for a real folder and fails for a
    // link to one and for a missing name.
    EXPECT_TRUE(DirSearchAt(parent.fd(), "sub", false).opened());
    EXPECT_FALSE(DirSearchAt(parent.fd(), "sublink", false).opened());
    EXPECT_FALSE(DirSearchAt(parent.fd(), "missing", false).opened());
}

// A file the listing showed as regular is opened without a type check; what takes its name
// afterwards is either not opened (a link, which the caller then opens the careful way) or
// harmless to read (a FIFO: no wait, nothing read).
TEST_F(DirSearchAtTest, AFileListedAsRegularIsOpenedWithoutFollowingALink) {
    DirSearchAt search(AT_FDCWD, folder.string(), true, false);
    ASSERT_TRUE(search.opened());
    std::vector<std::string> regular;
    DirEntry entry;
    while (search.next(entry)) {
        // listedRegular is set from the entry itself, so alias, though listed, is not marked
        // regular.
        if (entry.listedRegular) regular.push_back(entry.name);
    }
    EXPECT_EQ(regular, std::vector<std::string>{"file.txt"});

    EXPECT_TRUE(openListedFileAt(search.fd(), "file.txt").valid());
    // openAtForRead follows the link to its regular file, while openListedFileAt refuses the same
    // name.
    EXPECT_TRUE(openAtForRead(search.fd(), "alias").valid());
    EXPECT_FALSE(openListedFileAt(search.fd(), "alias").valid());
    EXPECT_FALSE(openListedFileAt(search.fd(), "missing").valid());
    const UniqueFd pipe = openListedFileAt(search.fd(), "pipe");
    ASSERT_TRUE(pipe.valid());
    char byte;
    // The FIFO opens without blocking, and a read returns 0 or -1 at once because nothing writes
    // to it.
    EXPECT_LE(::read(pipe.get(), &byte, 1), 0);
}

TEST_F(DirSearchAtTest, DetachingKeepsTheRestOfTheListing) {
    for (int i = 0; i < 20; ++i) test::writeHostFile(folder / ("n" + std::to_string(i)), "");
    DirSearchAt whole(AT_FDCWD, folder.string(), true);
    auto expected = listAll(whole);

    DirSearchAt search(AT_FDCWD, folder.string(), true);
    DirEntry first;
    ASSERT_TRUE(search.next(first));
    // After detach() the descriptor is no longer the search's, yet next() still yields the entries
    // not yet read.
    search.detach();
    EXPECT_EQ(search.fd(), -1);
    auto rest = listAll(search);
    rest.insert(rest.begin(), Listed{first.name, first.attr, first.size});
    // Putting the first entry back in front must give the same sequence as an undisturbed listing
    // of the same folder.
    EXPECT_EQ(rest, expected);
}

TEST(DirSearchAtMounts, PseudoFileSystemsAreNotListed) {
    bool procMounted = false;
    for (const auto& mount : readMountTable())
        procMounted = procMounted || (mount.mountPoint == "/proc" && mount.fsType == "proc");
    // Without proc at /proc the absent name would prove nothing, so the test is skipped.
    if (!procMounted) GTEST_SKIP() << "no proc mount at /proc";
    DirSearchAt root(AT_FDCWD, "/", true);
    auto listed = listAll(root);
    EXPECT_TRUE(std::none_of(listed.begin(), listed.end(),
                             [](const Listed& entry) { return entry.name == "proc"; }));
    // usr shows that the root listing itself worked, so the missing proc is left out on purpose.
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                            [](const Listed& entry) { return entry.name == "usr"; }));
}

}  // namespace
}  // namespace velmora::platform
