// SPDX-License-Identifier: GPL-3.0-or-later
// Putting a clean back from its undo record: registry text of any script comes back whole,
// and a restore run by root on a user's prefix reads and writes only what that user could.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "clean/restore.h"
#include "clean/undorecord.h"
#include "environment/paths.h"
#include "platform/atomicfile.h"
#include "support/cleanfixture.h"
#include "support/registrydump.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using platform::RegRoot;
using ::testing::HasSubstr;

constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A key as Wine writes it: text beyond Latin-1 in value data, value names and key names, and a
// REG_SZ of an odd number of bytes.
constexpr const char* kWineKey =
    "\n[Software\\\\EvilCorp] 1700000000\n"
    "#time=1da0000000000000\n"
    "\"Cyr\"=\"\\x41f\\x440\\x438\\x432\\x435\\x442\"\n"
    "\"\\x540d\"=\"named\"\n"
    "\"odd\"=hex(1):61,00,62\n"
    "\"pair\"=\"\\xd83d\\xde00 \\xdc00\"\n"
    "\n[Software\\\\EvilCorp\\\\\\x4e2d\\x6587] 1700000000\n"
    "#time=1da0000000000000\n"
    "\"n\"=dword:00000007\n";

// A Run value whose name is Cyrillic, as Wine writes it.
constexpr const char* kWineRunValue =
    "\"\\x41e\\x431\\x43d\\x43e\\x432\\x43b\\x435\\x43d\\x438\\x435\"=\"C:\\\\windows\\\\evil.exe "
    "/s\"\n";
// The same name in UTF-8, as the registry's callers spell it.
const std::string kRunName =
    "\xd0\x9e\xd0\xb1\xd0\xbd\xd0\xbe\xd0\xb2\xd0\xbb\xd0\xb5\xd0\xbd\xd0\xb8\xd0\xb5";

class Restore : public CleanFixture {
  protected:
    fs::path latestRecord() {
        std::vector<fs::path> records;
        for (const auto& e : fs::directory_iterator(*cleaner().undoFolder()))
            records.push_back(e.path());
        std::sort(records.begin(), records.end());
        return records.empty() ? fs::path() : records.back();
    }
    RestoreResult restore(const fs::path& record) {
        restoreLog.clear();
        return restoreRecord(env.prefix(), registry, record,
                             [this](const std::string& line) { restoreLog += line + "\n"; });
    }
    void appendToUserReg(const std::string& text) {
        const fs::path file = env.prefix().userReg();
        writeHostFile(file, readHostFile(file) + text);
    }
    // Adds a value line to the Run key that every prefix has.
    void addRunValue(const std::string& line) {
        env.setRegistryString(RegRoot::CurrentUser, kRunKey, "placeholder", "");
        const fs::path file = env.prefix().userReg();
        std::string text = readHostFile(file);
        const size_t at = text.find("\"placeholder\"=\"\"\n");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string("\"placeholder\"=\"\"\n").size(), line);
        writeHostFile(file, text);
    }
    std::string userDump() { return registryDump(env.prefix().userReg()); }

    std::string restoreLog;
};

TEST_F(Restore, TextBeyondLatin1ComesBackWhole) {
    prepare();
    appendToUserReg(kWineKey);
    addRunValue(kWineRunValue);
    const std::string before = userDump();
    ASSERT_THAT(before, HasSubstr("\xd0\x9f\xd1\x80"));  // the data reads as UTF-8
    addEntry("Evil", {registryItem(3, RegRoot::CurrentUser, "\\Software\\EvilCorp"),
                      registryItem(2, RegRoot::CurrentUser, "evil.exe", kRunKey)});

    cleaner().cleantrojan("Evil");

    EXPECT_FALSE(registry.keyExists(RegRoot::CurrentUser, "Software\\EvilCorp"));
    // A Run value is cleaned whatever script its name is written in.
    EXPECT_TRUE(registry.valueNames(RegRoot::CurrentUser, kRunKey).empty());
    const RestoreResult result = restore(latestRecord());
    EXPECT_EQ(result.failed + result.kept, 0) << restoreLog;
    EXPECT_EQ(userDump(), before);
    // Byte for byte as Wine wrote them.
    const std::string text = readHostFile(env.prefix().userReg());
    EXPECT_THAT(text, HasSubstr("\"odd\"=hex(1):61,00,62\n"));
    EXPECT_THAT(text, HasSubstr("\"\\x540d\"=\"named\"\n"));
    EXPECT_THAT(text, HasSubstr("[Software\\\\EvilCorp\\\\\\x4e2d\\x6587]"));
    EXPECT_THAT(text, HasSubstr("\"pair\"=\"\\xd83d\\xde00 \\xdc00\""));
}

TEST_F(Restore, ADryRunListsARunValueNamedInAnyScript) {
    prepare();
    addRunValue(kWineRunValue);
    auto& entry = addEntry("Evil", {registryItem(2, RegRoot::CurrentUser, "evil.exe", kRunKey)});
    EXPECT_THAT(cleaner().plannedChanges(entry),
                ::testing::ElementsAre(HasSubstr("Run\\" + kRunName + " = ")));
}

// Root restoring a prefix that a user owns, from a record that user could have forged.
class RootRestore : public Restore {
  protected:
    static constexpr uid_t kUser = 54321;
    static constexpr gid_t kGroup = 54321;

    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "only root restores on behalf of another user";
        // The user reaches the prefix, as a prefix in a home folder is reached.
        ::chmod(env.base().c_str(), 0755);
        prepare();
        env.writeIni("C:\\windows\\win.ini", "[windows]\nrun=\n");
        record = env.host("C:\\Program Files\\Velmora\\Undo\\20260101-120000");
        fs::create_directories(record);
        // Everything the prefix holds is the user's, as after a user's own clean.
        chownTree(env.root());
        // Root's own files, outside the prefix but reached through Z:.
        rootOnly = env.makeFolder("rootonly");
        ::chmod(rootOnly.c_str(), 0700);
        writeHostFile(rootOnly / "secret", "root's secret\r\n");
        ::chmod((rootOnly / "secret").c_str(), 0600);
        rootFile = env.makeFolder("rootfile") / "config";
        writeHostFile(rootFile, "root's config\n");
        ::chmod(rootFile.c_str(), 0644);
    }
    static void chownTree(const fs::path& root) {
        ::lchown(root.c_str(), kUser, kGroup);
        for (const auto& e : fs::recursive_directory_iterator(root))
            ::lchown(e.path().c_str(), kUser, kGroup);
    }
    void writeRecord(const std::string& undoTxt) {
        writeHostFile(record / "undo.txt", undoTxt);
        chownTree(record);
    }
    static std::string zPath(const fs::path& host) {
        std::string path = "Z:" + host.string();
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    fs::path record, rootOnly, rootFile;
};

TEST_F(RootRestore, AForgedRecordReadsAndWritesNothingTheUserCouldNot) {
    const fs::path winIni = env.host("C:\\windows\\win.ini");
    const std::string iniBefore = readHostFile(winIni);
    // A kept text that is a link to root's secret, and one whose after-text matches.
    fs::create_symlink(rootOnly / "secret", record / "1.before");
    writeHostFile(record / "1.after", iniBefore);
    // A kept file to drop into root's folder, and a text to write over root's file.
    writeHostFile(record / "2.file", "dropped by the user");
    writeHostFile(record / "3.before", "the user's words\n");
    writeHostFile(record / "3.after", readHostFile(rootFile));
    writeRecord("text 1 " + recordField("C:\\windows\\win.ini") + " 1\n" + "file 2 " +
                recordField(zPath(rootOnly / "dropped")) + "\n" + "text 3 " +
                recordField(zPath(rootFile)) + " 1\n");

    const RestoreResult result = restore(record);

    EXPECT_EQ(readHostFile(winIni), iniBefore);
    EXPECT_FALSE(fs::exists(rootOnly / "dropped"));
    EXPECT_EQ(readHostFile(rootFile), "root's config\n");
    EXPECT_EQ(result.restored, 0) << restoreLog;
    EXPECT_GE(result.failed, 3) << restoreLog;
}

TEST_F(RootRestore, TheUsersOwnRecordIsRestoredAsTheUser) {
    const fs::path winIni = env.host("C:\\windows\\win.ini");
    const std::string iniBefore = readHostFile(winIni);
    writeHostFile(record / "1.before", "[windows]\nrun=evil.exe\n");
    writeHostFile(record / "1.after", iniBefore);
    writeRecord("text 1 " + recordField("C:\\windows\\win.ini") + " 1\n");

    const RestoreResult result = restore(record);

    EXPECT_EQ(result.restored, 1) << restoreLog;
    EXPECT_EQ(readHostFile(winIni), "[windows]\nrun=evil.exe\n");
    struct stat st {};
    ASSERT_EQ(::stat(winIni.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kUser);
}

TEST_F(RootRestore, ARecordOthersMayChangeIsNotRestored) {
    const fs::path winIni = env.host("C:\\windows\\win.ini");
    const std::string iniBefore = readHostFile(winIni);
    writeHostFile(record / "1.before", "[windows]\nrun=evil.exe\n");
    writeHostFile(record / "1.after", iniBefore);
    writeRecord("text 1 " + recordField("C:\\windows\\win.ini") + " 1\n");
    ::chmod(record.c_str(), 0777);

    const RestoreResult result = restore(record);

    EXPECT_EQ(result.restored, 0);
    EXPECT_EQ(result.failed, 1);
    EXPECT_THAT(restoreLog, HasSubstr("others may change it"));
    EXPECT_EQ(readHostFile(winIni), iniBefore);
}

}  // namespace
}  // namespace velmora::test
