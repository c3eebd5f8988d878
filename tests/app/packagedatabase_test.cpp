// SPDX-License-Identifier: GPL-3.0-or-later
// A prefix takes up the database a package upgrade brought, once, and only when it is newer
// than the prefix's own.

#include "app/packagedatabase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/otheruser.h"
#include "support/tempfolder.h"
#include "support/testdatabase.h"
#include "support/testprefix.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// Builds a test database text with the given version and `trojans` entries named Test-Trojan-0,
// Test-Trojan-1 and so on, so file contents can be compared with a fresh call.
std::string database(const std::string& version, int trojans = 1) {
    std::vector<TestTrojan> list;
    for (int i = 0; i < trojans; ++i) list.emplace_back("Test-Trojan-" + std::to_string(i));
    return trojanDatabase(list, version);
}

// Each test gets a fresh TempFolder holding a program folder for the prefix's database and a data
// folder for the package's; adopt() passes the temp folder's root as the prefix.
class PackageDatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(program);
        fs::create_directories(data);
    }
    // The result is ok with nullopt when nothing is taken, ok with a sentence when the package's
    // database replaced the prefix's, and an error otherwise.
    platform::Result<std::optional<std::string>> adopt() const {
        return adoptPackageDatabase(base.path(), program, data);
    }
    std::string own() const { return readHostFile(program / "velmora.vdb"); }

    TempFolder base;
    const fs::path program = base.path() / "program";
    const fs::path data = base.path() / "data";
};

TEST_F(PackageDatabaseTest, ANewerPackageIsTakenUpOnce) {
    writeHostFile(program / "velmora.vdb", database("3.1.0"));
    writeHostFile(data / "velmora.vdb", database("3.2.0", 2));
    const auto first = adopt();
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(*first,
              "The database of the installed package (v3.2.0, dated 2002-02-02, 2 "
              "trojans) replaced the older one of this prefix (v3.1.0, dated "
              "2002-02-02).");
    EXPECT_EQ(own(), database("3.2.0", 2));

    // A database put back on purpose stays: the same package is not looked at again.
    writeHostFile(program / "velmora.vdb", database("3.1.0"));
    const auto again = adopt();
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(*again, std::nullopt);
    EXPECT_EQ(own(), database("3.1.0"));

    // The next upgrade is.
    writeHostFile(data / "velmora.vdb", database("3.3.0"));
    // 3.3.0 is newer than both 3.1.0 and the package recorded as seen, so it is taken; only the
    // presence of a sentence is checked here.
    const auto next = adopt();
    ASSERT_TRUE(next.ok()) << next.error();
    ASSERT_TRUE(next->has_value());
    EXPECT_EQ(own(), database("3.3.0"));
}

// Each case rebuilds the program folder; an empty own writes no velmora.vdb, and the check is then
// that none appears.
TEST_F(PackageDatabaseTest, NothingIsTakenUpThatIsNotNewerOrDoesNotLoad) {
    struct Case {
        const char* what;
        std::string own;  // empty: none
        std::string package;
    };
    // The same-version case gives the package two trojans, so a differing database with an equal
    // version is still not taken.
    const Case cases[] = {
        {"no database in the prefix", "", database("3.2.0")},
        {"the same version", database("3.1.0"), database("3.1.0", 2)},
        {"an older version", database("3.1.0"), database("3.0.9", 2)},
        {"a prefix database that does not load", "not a database", database("3.2.0")},
        {"a package database that does not load", database("3.1.0"), "not a database"},
    };
    for (const Case& c : cases) {
        fs::remove_all(program);
        fs::create_directories(program);
        if (!c.own.empty()) writeHostFile(program / "velmora.vdb", c.own);
        writeHostFile(data / "velmora.vdb", c.package);
        const auto adopted = adopt();
        // None of these cases is a failure: each returns ok with nothing taken and leaves the
        // prefix's file as it was.
        ASSERT_TRUE(adopted.ok()) << c.what << ": " << adopted.error();
        EXPECT_EQ(*adopted, std::nullopt) << c.what;
        if (c.own.empty()) {
            EXPECT_FALSE(fs::exists(program / "velmora.vdb")) << c.what;
        } else {
            EXPECT_EQ(own(), c.own) << c.what;
        }
    }
}

TEST_F(PackageDatabaseTest, TheProgramsOwnDataFolderIsNoPackage) {
    writeHostFile(program / "velmora.vdb", database("3.1.0"));
    // With the program folder passed as the data folder too, the package's file is the prefix's
    // own file, so nothing is taken up.
    const auto adopted = adoptPackageDatabase(base.path(), program, program);
    ASSERT_TRUE(adopted.ok()) << adopted.error();
    EXPECT_EQ(*adopted, std::nullopt);
}

// A program folder this run may not write to: the failure says which database stayed out.
TEST_F(PackageDatabaseTest, ACopyThatCannotBeMadeIsAFailure) {
    writeHostFile(program / "velmora.vdb", database("3.1.0"));
    writeHostFile(data / "velmora.vdb", database("3.2.0"));
    // 0755 on the base lets the child reach the program folder after it changes user, and 0555
    // denies it writes there.
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(program.c_str(), 0555), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root writes anywhere: the child becomes nobody to feel the mode.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        const auto adopted = adopt();
        if (adopted.ok()) ::_exit(1);
        ::_exit(adopted.error() ==
                        "The installed package's database v3.2.0, dated 2002-02-02 "
                        "could not be copied into the program folder."
                    ? 0
                    : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no failure, 2: another reason, 3: no user change";
    ::chmod(program.c_str(), 0755);
    // The failed copy left the prefix's 3.1.0 database in place.
    EXPECT_EQ(own(), database("3.1.0"));
}

// Root starting on a prefix that an ordinary user owns, where the user placed links to root's
// files and folders: nothing of root's is changed or given away, and nothing in the prefix
// becomes root's.
TEST_F(PackageDatabaseTest, AsRootLinksInTheUsersPrefixLeadNowhere) {
    if (!runningAsRoot()) GTEST_SKIP() << "only root takes the database up for another user";
    ::chmod(base.path().c_str(), 0755);
    const fs::path prefix = base.path() / "prefix";
    const fs::path userProgram = prefix / "drive_c/Program Files/Velmora";
    const fs::path rootFolder = base.path() / "root";
    writeHostFile(data / "velmora.vdb", database("3.2.0", 2));
    // Taken means ok with a sentence, Nothing means ok with nullopt, and Failed means an error.
    enum class Outcome { Taken, Nothing, Failed };
    struct Case {
        const char* what;
        std::function<void()> plant;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"no link: the user's own database is replaced", [] {}, Outcome::Taken},
        {"the database",
         [&] {
             fs::remove(userProgram / "velmora.vdb");
             // The user's database becomes a link to root's file; the outcome is still Taken while
             // root's file must stay unchanged, so the link has to be replaced rather than written
             // through.
             fs::create_symlink(rootFolder / "velmora.vdb", userProgram / "velmora.vdb");
         },
         Outcome::Taken},
        {"the record of the package seen",
         [&] { fs::create_symlink(rootFolder / "config", userProgram / "velmora-update.package"); },
         Outcome::Taken},
        {"the program folder",
         [&] {
             // With the whole program folder a link to root's folder, the adoption must fail
             // rather than write among root's files.
             fs::remove_all(userProgram);
             fs::create_symlink(rootFolder, userProgram);
         },
         Outcome::Failed},
    };
    // Root's files: names, owners, modes and contents.
    auto rootState = [&] {
        // For each entry in root's folder, records the owner and mode from lstat and a hash of the
        // contents, so any change to root's files shows up as a differing map.
        std::map<fs::path, std::string> state;
        for (const auto& entry : fs::directory_iterator(rootFolder)) {
            struct stat st {};
            ::lstat(entry.path().c_str(), &st);
            state[entry.path()] =
                std::to_string(st.st_uid) + " " + std::to_string(st.st_mode) + " " +
                std::to_string(std::hash<std::string>()(readHostFile(entry.path())));
        }
        return state;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from scratch: the user's 3.1.0 database is older than the package's
        // 3.2.0, so without links it is taken.
        fs::remove_all(prefix);
        fs::remove_all(rootFolder);
        writeHostFile(userProgram / "velmora.vdb", database("3.1.0"));
        writeHostFile(rootFolder / "velmora.vdb", database("3.1.0"));
        writeHostFile(rootFolder / "config", "root's config\n");
        ::chmod((rootFolder / "config").c_str(), 0600);
        c.plant();
        // The prefix, links included, is handed to the other user only after planting, while
        // root's folder stays root's.
        giveTreeToOtherUser(prefix);
        const auto before = rootState();

        const auto adopted = adoptPackageDatabase(prefix, userProgram, data);

        // The error text is streamed only when the adoption failed.
        EXPECT_EQ(rootState(), before) << (adopted ? "" : adopted.error());
        EXPECT_EQ(adopted.ok() ? (adopted->has_value() ? Outcome::Taken : Outcome::Nothing)
                               : Outcome::Failed,
                  c.outcome);
        // Every entry left in the prefix, with links checked by lstat rather than followed, must
        // still belong to the other user, including a newly written database or package record.
        for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
            struct stat st {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, kOtherUser) << entry.path();
        }
    }
}

}  // namespace
}  // namespace velmora::test
