// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/fileiterator.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "components/seenfolders.h"
#include "platform/files.h"
#include "support/testprefix.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

using Events = std::vector<std::string>;

// Records every event of one iterator as "kind:text".
struct Recorder {
    Events events;

    void attach(TFileIterator& it, bool query = true) {
        it.OnActivate = [this] { events.push_back("activate"); };
        it.OnTerminate = [this] { events.push_back("terminate"); };
        it.OnNewDirectory = [this](const std::string& path) { events.push_back("dir:" + path); };
        it.OnAddFile = [this](const std::string& name, const TFileInfo&) {
            events.push_back("file:" + name);
        };
        if (query) it.OnAddFileQuery = [](const std::string&, const TFileInfo&, bool&) {};
    }
    Events files() const {
        Events out;
        for (const auto& e : events) {
            if (e.rfind("file:", 0) == 0) out.push_back(e.substr(5));
        }
        return out;
    }
};

// The events a walk must give: pre-order in the order readdir lists each folder (a test
// tree holds only plain files and folders).
void expectedWalk(const fs::path& host, const std::string& win, Events& out) {
    DIR* dir = ::opendir(host.c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (fs::is_directory(fs::symlink_status(host / name))) {
            out.push_back("dir:" + win);
            expectedWalk(host / name, win + "\\" + name, out);
        } else {
            out.push_back("file:" + win + "\\" + name);
        }
    }
    ::closedir(dir);
}

class FileIteratorTest : public test::PrefixTest {
  protected:
    FileIteratorTest() : drive(env.mapDrive('d')) {}

    void file(const std::string& relative, const std::string& content = "x") {
        test::writeHostFile(drive / relative, content);
    }
    Events walk(TFileIterator& it) {
        Recorder recorder;
        recorder.attach(it);
        it.Execute();
        return recorder.events;
    }

    fs::path drive;
};

TEST_F(FileIteratorTest, WalksDepthFirstInTheListingOrder) {
    for (const char* name : {"AUTOEXEC.BAT", "b.txt", "sub1/one.exe", "sub1/deeper/two.dll",
                             "sub1/z.txt", "sub2/three.com", "Mixed Case/Four.EXE", "last"})
        file(name);
    fs::create_directories(drive / "empty");

    TFileIterator it(prefix());
    it.SetRootFolder("D:\\");
    Events expected{"activate"};
    expectedWalk(drive, "D:", expected);
    expected.push_back("terminate");
    EXPECT_EQ(walk(it), expected);
    EXPECT_TRUE(it.IsIdle());
}

// Each file's folder is known on the host as the walk lists it, even where two folders'
// names differ only in case and a lookup of the Windows name could pick either.
TEST_F(FileIteratorTest, TheHostFolderOfEveryFileIsTheOneListed) {
    for (const char* name : {"top.exe", "Case/upper.exe", "case/lower.exe", "a/b/c/deep.exe"})
        file(name, name);
    TFileIterator it(prefix());
    it.SetRootFolder("D:\\");
    int checked = 0;
    it.OnAddFile = [&](const std::string& name, const TFileInfo&) {
        const size_t slash = name.rfind('\\');
        const std::string* host = it.CurrentHostFolder(std::string_view(name).substr(0, slash));
        ASSERT_NE(host, nullptr) << name;
        std::string relative = name.substr(3);
        std::replace(relative.begin(), relative.end(), '\\', '/');
        EXPECT_EQ(test::readHostFile(fs::path(*host) / name.substr(slash + 1)), relative);
        const int folder = it.CurrentFolderFd(std::string_view(name).substr(0, slash));
        const platform::UniqueFd fd = platform::openAtForRead(folder, name.substr(slash + 1));
        char head[64] = {};
        ASSERT_GT(::read(fd.get(), head, sizeof head), 0) << name;
        EXPECT_EQ(std::string(head), relative);
        EXPECT_EQ(it.CurrentHostFolder("D:\\elsewhere"), nullptr);
        ++checked;
    };
    // Between files it names none: a folder is only known while its file is handed over.
    it.OnNewDirectory = [&](const std::string& path) {
        EXPECT_EQ(it.CurrentHostFolder(path), nullptr) << path;
    };
    it.Execute();
    EXPECT_EQ(checked, 4);
    EXPECT_EQ(it.CurrentHostFolder("D:"), nullptr);  // only while the walk runs
    EXPECT_EQ(it.CurrentFolderFd("D:"), -1);
}

TEST_F(FileIteratorTest, RootWithOrWithoutBackslashGivesTheSameNames) {
    file("AUTOEXEC.BAT");
    file("windows/win.ini");
    TFileIterator it(prefix());
    it.SetRootFolder("D:\\");
    Events withSlash = walk(it);
    it.SetRootFolder("D:");
    EXPECT_EQ(walk(it), withSlash);
    EXPECT_NE(std::find(withSlash.begin(), withSlash.end(), "file:D:\\AUTOEXEC.BAT"),
              withSlash.end());
    EXPECT_NE(std::find(withSlash.begin(), withSlash.end(), "file:D:\\windows\\win.ini"),
              withSlash.end());

    it.SetRootFolder("d:\\WINDOWS\\");  // looked up ignoring case, names keep the given text
    EXPECT_EQ(walk(it), (Events{"activate", "file:d:\\WINDOWS\\win.ini", "terminate"}));
}

TEST_F(FileIteratorTest, WithoutFiPathNamesAreBare) {
    file("AUTOEXEC.BAT");
    file("sub/inner.txt");
    TFileIterator it(prefix());
    it.SetRootFolder("D:");
    it.SetOptions({fiRecurseFolders});
    Recorder recorder;
    recorder.attach(it);
    it.Execute();
    Events files = recorder.files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (Events{"AUTOEXEC.BAT", "inner.txt"}));
}

TEST_F(FileIteratorTest, WithoutRecursionOnlyTheRootsFilesArrive) {
    file("top.txt");
    file("sub/inner.txt");
    TFileIterator it(prefix());
    it.SetRootFolder("D:");
    it.SetOptions({fiPath});
    EXPECT_EQ(walk(it), (Events{"activate", "file:D:\\top.txt", "terminate"}));
}

// A leading dot only hides a folder on Linux: trojans in .cache or a Trash folder are found.
TEST_F(FileIteratorTest, DotFoldersAreEnteredLikeAnyOther) {
    file(".cache/deep/secret.exe");
    TFileIterator it(prefix());
    it.SetRootFolder("D:");
    EXPECT_EQ(walk(it), (Events{"activate", "dir:D:", "dir:D:\\.cache",
                                "file:D:\\.cache\\deep\\secret.exe", "terminate"}));
}

TEST_F(FileIteratorTest, EachSubfolderIsAnnouncedWithItsParentsPath) {
    for (const char* name : {"a", "b", "c"}) fs::create_directories(drive / "top" / name);
    TFileIterator it(prefix());
    it.SetRootFolder("D:\\top");
    Events events = walk(it);
    EXPECT_EQ(events,
              (Events{"activate", "dir:D:\\top", "dir:D:\\top", "dir:D:\\top", "terminate"}));
}

TEST_F(FileIteratorTest, StopFromAHandlerEndsTheWalkBeforeTheNextEntry) {
    for (int i = 0; i < 5; ++i) file("f" + std::to_string(i));
    for (int i = 0; i < 3; ++i) file("sub" + std::to_string(i) + "/g");
    TFileIterator it(prefix());
    it.SetRootFolder("D:");
    Recorder recorder;
    recorder.attach(it);
    it.OnAddFile = [&](const std::string& name, const TFileInfo&) {
        recorder.events.push_back("file:" + name);
        it.Stop();
    };
    it.Execute();
    ASSERT_EQ(recorder.files().size(), 1u);
    // Nothing after the file but the end of the walk.
    auto file = std::find_if(recorder.events.begin(), recorder.events.end(),
                             [](const std::string& e) { return e.rfind("file:", 0) == 0; });
    EXPECT_EQ(Events(file + 1, recorder.events.end()), Events{"terminate"});
    EXPECT_TRUE(it.IsIdle());

    it.Stop();  // lost while idle: the next walk runs in full
    recorder.events.clear();
    it.OnAddFile = [&](const std::string& name, const TFileInfo&) {
        recorder.events.push_back("file:" + name);
    };
    it.Execute();
    EXPECT_EQ(recorder.files().size(), 8u);
}

TEST_F(FileIteratorTest, WithoutAFileHandlerExecuteReturnsAtOnce) {
    file("a");
    TFileIterator it(prefix());
    it.SetRootFolder("D:");
    Recorder recorder;
    recorder.attach(it);
    it.OnAddFile = nullptr;
    it.OnAddFileQuery = nullptr;
    it.Execute();
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(it.IsIdle());
}

TEST_F(FileIteratorTest, AQueryCanRefuseAFile) {
    file("keep.exe");
    file("drop.txt");
    TFileIterator it(prefix());
    it.SetRootFolder("D:");
    Recorder recorder;
    recorder.attach(it);
    Events asked;
    it.OnAddFileQuery = [&](const std::string& name, const TFileInfo&, bool& canAdd) {
        asked.push_back(name);
        EXPECT_TRUE(canAdd);
        canAdd = name.ends_with(".exe");
    };
    it.Execute();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(recorder.files(), Events{"D:\\keep.exe"});
}

TEST_F(FileIteratorTest, OptionsCannotChangeAndExecuteCannotNestWhileRunning) {
    file("a");
    file("b");
    TFileIterator it(prefix());
    it.SetRootFolder("D:");
    int files = 0;
    it.OnAddFile = [&](const std::string&, const TFileInfo&) {
        ++files;
        EXPECT_EQ(it.State(), TFileIteratorState::Running);
        try {
            it.SetRootFolder("C:");
            ADD_FAILURE() << "RootFolder changed on fly";
        } catch (const EFileIteratorError& e) {
            EXPECT_STREQ(e.what(), "Cannot change options on fly. Try later");
        }
        try {
            it.SetOptions({fiPath});
            ADD_FAILURE() << "Options changed on fly";
        } catch (const EFileIteratorError& e) {
            EXPECT_STREQ(e.what(), "Cannot change options on fly. Try later");
        }
        try {
            it.Execute();
            ADD_FAILURE() << "Execute nested";
        } catch (const EFileIteratorError& e) {
            EXPECT_STREQ(e.what(),
                         "Iterator is not available at the moment. Please call later, but do call");
        }
    };
    it.Execute();
    EXPECT_EQ(files, 2);  // the running walk went on
    EXPECT_EQ(it.RootFolder(), "D:");
    EXPECT_EQ(it.Options(), (TFileIteratorOptions{fiPath, fiDetails, fiRecurseFolders}));
}

TEST_F(FileIteratorTest, AHandlerExceptionEndsTheWalkWithTerminateAndReachesTheCaller) {
    file("a/b/c/deep.txt");
    file("a/b/other.txt");
    TFileIterator it(prefix());
    it.SetRootFolder("D:");
    Recorder recorder;
    recorder.attach(it);
    it.OnAddFile = [](const std::string&, const TFileInfo&) { throw std::runtime_error("boom"); };
    EXPECT_THROW(it.Execute(), std::runtime_error);
    EXPECT_EQ(recorder.events.back(), "terminate");
    EXPECT_TRUE(it.IsIdle());
    it.SetRootFolder("D:\\a");  // idle again: writable and runnable
    it.OnAddFile = [&](const std::string& name, const TFileInfo&) {
        recorder.events.push_back("file:" + name);
    };
    recorder.events.clear();
    it.Execute();
    EXPECT_EQ(recorder.files().size(), 2u);
}

TEST_F(FileIteratorTest, AMissingOrUnmappedRootGivesOnlyActivateAndTerminate) {
    TFileIterator it(prefix());
    for (const char* root : {"D:\\missing", "Q:\\", ""}) {
        it.SetRootFolder(root);
        EXPECT_EQ(walk(it), (Events{"activate", "terminate"})) << root;
    }
    EXPECT_EQ(TFileIterator(prefix()).RootFolder(), "C:");
}

TEST_F(FileIteratorTest, DetailsAreFilledOnlyWhenAsked) {
    file("data.bin", std::string(1234, 'z'));
    fs::permissions(drive / "data.bin", fs::perms::owner_write, fs::perm_options::remove);
    TFileIterator it(prefix());
    it.SetRootFolder("D:");
    TFileInfo seen;
    it.OnAddFile = [&](const std::string&, const TFileInfo& info) { seen = info; };
    it.Execute();
    EXPECT_EQ(seen.Size, 1234);
    EXPECT_NE(seen.Time, 0);
    EXPECT_TRUE(seen.Attr & platform::kAttrReadOnly);
    EXPECT_FALSE(seen.Attr & platform::kAttrDirectory);

    it.SetOptions({fiPath, fiRecurseFolders});
    it.Execute();
    EXPECT_EQ(seen.Size, 0);
    EXPECT_EQ(seen.Attr, 0);
}

TEST_F(FileIteratorTest, SpecialFilesAndFolderLinksAreLeftAlone) {
    file("real/inside.txt");
    ASSERT_EQ(::mkfifo((drive / "pipe").c_str(), 0600), 0);
    fs::create_directory_symlink(drive, drive / "real" / "loop");
    fs::create_symlink(drive / "real" / "inside.txt", drive / "alias.txt");
    fs::create_symlink(drive / "nowhere", drive / "dangling");
    TFileIterator it(prefix());
    it.SetRootFolder("D:");
    Recorder recorder;
    recorder.attach(it);
    it.Execute();  // a FIFO opened for reading would block here
    Events files = recorder.files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (Events{"D:\\alias.txt", "D:\\real\\inside.txt"}));
}

TEST_F(FileIteratorTest, NamesNoWindowsPathCanHoldAreReportedApart) {
    file("fine.txt");
    file("bad\\name.exe");
    fs::create_directories(drive / "bad\\folder");
    file("bad\\folder/hidden.exe");
    TFileIterator it(prefix());
    it.SetRootFolder("D:");
    Recorder recorder;
    recorder.attach(it);
    Events unnamable;
    it.OnUnnamable = [&](const std::string& folder, const std::string& name) {
        unnamable.push_back(folder + "|" + name);
    };
    it.Execute();
    EXPECT_EQ(recorder.files(), Events{"D:\\fine.txt"});
    std::sort(unnamable.begin(), unnamable.end());
    EXPECT_EQ(unnamable, (Events{"D:|bad\\folder", "D:|bad\\name.exe"}));
}

// Builds `depth` nested folders "d" below `top` by descriptor (the path soon passes
// PATH_MAX), with `leaf` as a file in the deepest one.
void makeChain(const fs::path& top, int depth, const char* leaf) {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    int file = ::openat(fd, leaf, O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);
}

// Removes such a chain without recursion.
void removeChain(const fs::path& top, int depth, const char* leaf) {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth && fd >= 0; ++i) {
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    if (fd < 0) return;
    ::unlinkat(fd, leaf, 0);
    for (int i = 0; i < depth; ++i) {
        int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = parent;
        ::unlinkat(fd, "d", AT_REMOVEDIR);
    }
    ::close(fd);
}

// The folders a scan has seen, past many growths of their table: each is new once per scan,
// on each device, inode 0 and the largest inode numbers too.
TEST(SeenFoldersTest, EachFolderIsNewOncePerScanOnEachDevice) {
    SeenFolders seen;
    std::vector<uint64_t> inodes = {0, 1, ~uint64_t{0}, uint64_t{1} << 63};
    for (uint64_t i = 2; i < 50000; ++i) inodes.push_back(i * 4096 + 7);
    for (int scan = 0; scan < 2; ++scan) {
        for (const dev_t device : {dev_t{2049}, dev_t{37}}) {
            for (const uint64_t inode : inodes) {
                EXPECT_TRUE(seen.firstVisit(device, static_cast<ino_t>(inode))) << inode;
            }
        }
        for (const dev_t device : {dev_t{37}, dev_t{2049}}) {
            for (const uint64_t inode : inodes) {
                ASSERT_FALSE(seen.firstVisit(device, static_cast<ino_t>(inode))) << inode;
            }
        }
        EXPECT_TRUE(seen.firstVisit(99, 1));
        seen.clear();
    }
}

// A chain of folders in its own folder, on a memory file system when there is one: on a disk,
// creating and removing 10,000 folders costs far more than walking them.
// Walks sharing one SeenFolders enter each folder once, whichever drive reaches it first; a
// folder met again is named with the name it was first met under, and is not entered.
TEST_F(FileIteratorTest, AFolderReachedAgainUnderAnotherDriveIsWalkedOnce) {
    for (const char* name : {"top.exe", "inner/one.exe", "inner/deeper/two.exe"}) file(name);
    env.mapDriveTo('e', drive / "inner");
    // The prefix's own drive_c, reached again through a drive of its parent folder.
    env.mapDriveTo('y', env.base());
    env.writeFile("C:\\windows\\c.exe", "x");
    env.writeFile("C:\\other.exe", "x");
    struct Case {
        std::vector<std::string> roots;
        Events files;  // all of them in any order, or for the last case one that must be there
        Events again;  // "folder|first name"
    };
    const Case cases[] = {
        {{"D:\\", "E:\\"},
         {"D:\\top.exe", "D:\\inner\\one.exe", "D:\\inner\\deeper\\two.exe"},
         {"E:\\|D:\\inner"}},
        {{"E:\\", "D:\\"},
         {"E:\\one.exe", "E:\\deeper\\two.exe", "D:\\top.exe"},
         {"D:\\inner|E:\\"}},
        // The same name twice, and a folder below a root walked before.
        {{"D:\\inner", "D:\\inner\\", "D:\\inner\\deeper"},
         {"D:\\inner\\one.exe", "D:\\inner\\deeper\\two.exe"},
         {"D:\\inner|D:\\inner", "D:\\inner\\deeper|D:\\inner\\deeper"}},
        {{"C:\\windows", "Y:\\prefix\\drive_c"},
         {"C:\\windows\\c.exe"},
         {"Y:\\prefix\\drive_c\\windows|C:\\windows"}},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& root : c.roots) trace += root + " ";
        SCOPED_TRACE(trace);
        SeenFolders seen;
        TFileIterator it(prefix());
        it.SetSeenFolders(&seen);
        Events again;
        it.OnFolderAgain = [&](const std::string& folder, const std::string& first) {
            again.push_back(folder + "|" + first);
        };
        Recorder recorder;
        recorder.attach(it);
        for (const std::string& root : c.roots) {
            it.SetRootFolder(root);
            it.Execute();
        }
        const Events files = recorder.files();
        if (c.roots[0] == "C:\\windows") {
            // Y:\prefix\drive_c holds more than C:\windows: all of it but its windows folder.
            EXPECT_NE(std::find(files.begin(), files.end(), c.files[0]), files.end());
            EXPECT_NE(std::find(files.begin(), files.end(), "Y:\\prefix\\drive_c\\other.exe"),
                      files.end());
            for (const std::string& name : files)
                EXPECT_NE(name.rfind("Y:\\prefix\\drive_c\\windows\\", 0), 0u) << name;
        } else {
            // Within a walk the order is the listing's, tested above.
            Events sorted = files, expected = c.files;
            std::sort(sorted.begin(), sorted.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(sorted, expected);
        }
        EXPECT_EQ(again, c.again);
        // A new scan enters everything again.
        seen.clear();
        again.clear();
        it.SetRootFolder(c.roots.back());
        it.Execute();
        EXPECT_TRUE(again.empty());
    }
}

// The first name of a folder met again comes from an earlier walk only: within one walk a
// folder is met twice only under another host path (a bind mount), whose first name is not
// known.
TEST_F(FileIteratorTest, AFolderMetAgainIsNamedFromAnEarlierWalkOnly) {
    file("inner/one.exe");
    SeenFolders seen;
    seen.beginWalk("D:\\", drive.string());
    EXPECT_EQ(seen.firstName((drive / "inner").string(), false), "D:\\inner");
    EXPECT_EQ(seen.firstName(drive.string(), false), "D:\\");
    EXPECT_EQ(seen.firstName((drive / "inner").string(), true), "");
    seen.beginWalk("E:\\", (drive / "inner").string());
    EXPECT_EQ(seen.firstName((drive / "inner").string(), true), "D:\\inner");
    EXPECT_EQ(seen.firstName("/", false), "");
}

class DeepChain {
  public:
    DeepChain(test::TestPrefix& env, int depth, const char* leaf) : depth_(depth), leaf_(leaf) {
        std::string pattern = "/dev/shm/velmora-deep-XXXXXX";
        std::error_code ec;
        if (fs::is_directory("/dev/shm", ec) && ::mkdtemp(pattern.data()))
            top_ = pattern;
        else
            top_ = env.makeFolder("deep");
        makeChain(top_, depth, leaf);
    }
    ~DeepChain() {
        removeChain(top_, depth_, leaf_);
        std::error_code ec;
        fs::remove_all(top_, ec);  // shallow by now
    }
    const fs::path& top() const { return top_; }

  private:
    fs::path top_;
    int depth_;
    const char* leaf_;
};

TEST_F(FileIteratorTest, ATreeTenThousandFoldersDeepIsWalkedToTheBottom) {
    constexpr int kDepth = 10000;
    DeepChain chain(env, kDepth, "bottom.txt");
    test::writeHostFile(chain.top() / "top.txt", "x");
    env.mapDriveTo('e', chain.top());
    TFileIterator it(prefix());
    it.SetRootFolder("E:");
    std::string lastFolder = "E:";
    int folders = 0;
    Events files;
    it.OnNewDirectory = [&](const std::string& path) {
        // Each folder is announced with its parent's path, one level deeper each time.
        if (folders++ > 0) lastFolder += "\\d";
        EXPECT_EQ(path.size(), lastFolder.size());
    };
    it.OnAddFile = [&](const std::string& name, const TFileInfo&) {
        if (name.size() < 40) return files.push_back(name);
        files.push_back("deep");
        EXPECT_EQ(name, lastFolder + "\\d\\bottom.txt");
    };
    it.Execute();
    EXPECT_EQ(folders, kDepth);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (Events{"E:\\top.txt", "deep"}));
}

TEST_F(FileIteratorTest, FoldersLeftBehindADeepBranchAreStillEntered) {
    // Each branch goes deeper than the levels the walk keeps open, so whichever is listed
    // first, the others are entered from a folder the walk had to let go of.
    constexpr int kDepth = 100;
    file("top/three.txt");
    Events expected{"D:\\top\\three.txt"};
    for (const char* branch : {"a", "b", "c"}) {
        fs::create_directories(drive / "top" / branch);
        makeChain(drive / "top" / branch, kDepth, "deep.txt");
        std::string deep = std::string("D:\\top\\") + branch;
        for (int i = 0; i < kDepth; ++i) deep += "\\d";
        expected.push_back(deep + "\\deep.txt");
    }
    TFileIterator it(prefix());
    it.SetRootFolder("D:\\top");
    Recorder recorder;
    recorder.attach(it);
    it.Execute();
    Events files = recorder.files();
    std::sort(files.begin(), files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    for (const char* branch : {"a", "b", "c"})
        removeChain(drive / "top" / branch, kDepth, "deep.txt");
}

}  // namespace
}  // namespace velmora
