// SPDX-License-Identifier: GPL-3.0-or-later
// Profile (INI) files: reading as the profile functions do, and writing that changes only the
// line asked for, on Wine's own win.ini and system.ini and on files with odd endings.

#include "environment/inifile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/atomicfile.h"
#include "support/tempfolder.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

// Tests getProfileString and writeProfileString on files made in a fresh temporary folder for each
// test, either written byte for byte or copied from the wine8-prefix fixtures. Write tests compare
// the whole file text with the expected bytes, so a change to any byte outside the target line
// fails them.
fs::path fixture(const char* name) {
    return fs::path(VELMORA_FIXTURES_DIR) / "wine8-prefix" / name;
}

class IniFile : public ::testing::Test {
  protected:
    fs::path write(const char* name, std::string_view text) {
        // Binary mode keeps the given line endings exactly, so LF and CRLF cases stay apart.
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return dir_ / name;
    }
    fs::path copyFixture(const char* name) {
        fs::copy_file(fixture(name), dir_ / name);
        // Copies get owner write permission, so a write can succeed whatever mode the fixture file
        // had.
        fs::permissions(dir_ / name, fs::perms::owner_write, fs::perm_options::add);
        return dir_ / name;
    }
    static std::string read(const fs::path& file) { return readWholeFile(file).value_or("<none>"); }

    // temp_ is declared before dir_, so it is built first and dir_ can take its path.
    test::TempFolder temp_{"velmora-ini"};
    const fs::path dir_ = temp_.path();
};

TEST_F(IniFile, ReadsAsTheProfileFunctionsDo) {
    auto file = write("t.ini",
                      "top=before any section\r\n"
                      "[Alpha]\r\n"
                      "  Key  =  spaced value  \r\n"
                      "quoted=\"  kept inside  \"\r\n"
                      "single='x'\r\n"
                      "half=\"open\r\n"
                      "empty=\r\n"
                      "bare\r\n"
                      "; comment=no\r\n"
                      "[ beta ]\n"  // LF only
                      "key=b\n"
                      "[alpha]\r\n"
                      "later=second section of that name\r\n");
    // Together the cases show that section and key names ignore case and outer spaces, values are
    // trimmed, a matching pair of quotes is stripped but a lone quote stays, a line without "=" is
    // a key with an empty value, a comment line is no key, and keys in a repeated section are
    // found.
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        {"alpha", "KEY", "spaced value"},
        {"Alpha", "quoted", "  kept inside  "},
        {"Alpha", "single", "x"},
        {"Alpha", "half", "\"open"},
        {"Alpha", "empty", ""},
        {"Alpha", "bare", ""},
        {"Alpha", "; comment", "dflt"},
        {"BETA", "key", "b"},
        {"Alpha", "later", "second section of that name"},
        {"Alpha", "missing", "dflt"},
        {"Gamma", "key", "dflt"},
        {"", "top", "dflt"},
    };
    for (const auto& c : cases) {
        // The default is passed with trailing spaces but expected without them, so it is trimmed
        // too.
        EXPECT_EQ(getProfileString(file, c.section, c.key, "dflt  "), c.expected)
            << c.section << " / " << c.key;
    }
    EXPECT_EQ(getProfileString(dir_ / "none.ini", "a", "b", "dflt"), "dflt");
    // A size of 6 leaves room for the terminator, so 5 characters come back: "space".
    EXPECT_EQ(getProfileString(file, "Alpha", "Key", "", 6), "space");
    EXPECT_EQ(getProfileString(file, "Alpha", "Key", "", 0), "");
}

TEST_F(IniFile, ChangingAKeyRewritesOnlyItsLine) {
    struct Case {
        const char* file;
        const char* section;
        const char* key;
        const char* oldLine;
        const char* newLine;
    } cases[] = {
        {"win.ini", "MAIL", "mapi", "mapi=1\r\n", "mapi=0\r\n"},
        {"system.ini", "mci", "cdaudio", "cdaudio=mcicda.dll\r\n", "cdaudio=0\r\n"},
    };
    for (const auto& c : cases) {
        auto file = copyFixture(c.file);
        std::string before = read(file);
        ASSERT_TRUE(writeProfileString(file, c.section, c.key, "0"));
        std::string expected = before;
        // The expected text is the original with only the old line swapped, so any other change to
        // the fixture shows up.
        expected.replace(expected.find(c.oldLine), std::string_view(c.oldLine).size(), c.newLine);
        EXPECT_EQ(read(file), expected);
        EXPECT_EQ(getProfileString(file, c.section, c.key, ""), "0");
    }
}

TEST_F(IniFile, AddsAMissingSectionAtTheEnd) {
    auto file = copyFixture("win.ini");
    ASSERT_TRUE(writeProfileString(file, "windows", "run", ""));
    // The fixture win.ini holds only the [mail] section, so [windows] is appended after it with
    // CRLF endings.
    EXPECT_EQ(read(file), "[mail]\r\nmapi=1\r\n[windows]\r\nrun=\r\n");
    auto bare = write("bare.ini", "[a]\nx=1");  // no newline at the end
    ASSERT_TRUE(writeProfileString(bare, "b", "y", "2"));
    // The last line had no newline: a CRLF is added after it, while its LF-ended first line is
    // kept.
    EXPECT_EQ(read(bare), "[a]\nx=1\r\n[b]\r\ny=2\r\n");
}

TEST_F(IniFile, AddsAMissingKeyAfterTheSectionsLastLine) {
    auto file = write("t.ini", "[a]\r\nx=1\r\n; note\r\n\r\n[b]\nz=3");
    ASSERT_TRUE(writeProfileString(file, "A", "y", "2"));
    ASSERT_TRUE(writeProfileString(file, "b", "w", "4"));
    ASSERT_TRUE(writeProfileString(file, "a", "Y", "22"));
    // A new key goes after the section's last non-blank line, here "; note", ahead of the blank
    // line. Writing "Y" then replaces "y", keeping the name as first written. In [b] the
    // unterminated "z=3" first gets a CRLF.
    EXPECT_EQ(read(file), "[a]\r\nx=1\r\n; note\r\ny=22\r\n\r\n[b]\nz=3\r\nw=4\r\n");
}

TEST_F(IniFile, ReplacingKeepsTheLinesOwnEnding) {
    auto file = write("t.ini", "[s]\nk = old value ; not a comment\nother=1\n");
    ASSERT_TRUE(writeProfileString(file, "S", "K", "new"));
    // The whole value is replaced, even the text after ';', while the spaces round "=" and the LF
    // ending stay.
    EXPECT_EQ(read(file), "[s]\nk = new\nother=1\n");
    auto noEquals = write("u.ini", "[s]\r\nflag\r\n");
    ASSERT_TRUE(writeProfileString(noEquals, "s", "FLAG", "on"));
    // A key without "=" gains one, keeping the name's case as it was in the file.
    EXPECT_EQ(read(noEquals), "[s]\r\nflag=on\r\n");
}

TEST_F(IniFile, ARewrittenFileKeepsItsOwnerAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    auto file = write("t.ini", "[s]\na=1\n");
    // Any owner other than root shows whether the write keeps the file's owner.
    ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(writeProfileString(file, "s", "a", "2"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    // The 07777 mask keeps the permission and special bits and drops the file-type bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read(file), "[s]\na=2\n");
}

TEST_F(IniFile, RemovesAKeyWithoutAValue) {
    auto file = write("t.ini", "[s]\r\na=1\r\nb=2\r\n");
    // A value of nullopt deletes the key's whole line.
    ASSERT_TRUE(writeProfileString(file, "s", "A", std::nullopt));
    EXPECT_EQ(read(file), "[s]\r\nb=2\r\n");
    ASSERT_TRUE(writeProfileString(file, "s", "gone", std::nullopt));
    // Deleting from a missing file succeeds and does not create it.
    ASSERT_TRUE(writeProfileString(dir_ / "none.ini", "s", "a", std::nullopt));
    EXPECT_FALSE(fs::exists(dir_ / "none.ini"));
}

TEST_F(IniFile, CreatesAMissingFileButNotAMissingFolder) {
    ASSERT_TRUE(writeProfileString(dir_ / "wininit.ini", "rename", "NUL", "C:\\x.exe"));
    EXPECT_EQ(read(dir_ / "wininit.ini"), "[rename]\r\nNUL=C:\\x.exe\r\n");
    // The write fails when the folder is missing, and no folder is made for it.
    EXPECT_FALSE(writeProfileString(dir_ / "nofolder" / "a.ini", "s", "k", "v"));
    EXPECT_FALSE(fs::exists(dir_ / "nofolder"));
}

TEST_F(IniFile, RefusesNamesThatWouldBreakTheFile) {
    auto file = write("t.ini", "[s]\r\nk=v\r\n");
    // A ']' in the section, '=' in the key, an empty name, or a line break in the value would
    // change the file's structure, so each write is refused and the file stays as it was.
    EXPECT_FALSE(writeProfileString(file, "s]x", "k", "v"));
    EXPECT_FALSE(writeProfileString(file, "s", "k=2", "v"));
    EXPECT_FALSE(writeProfileString(file, "s", "", "v"));
    EXPECT_FALSE(writeProfileString(file, "", "k", "v"));
    EXPECT_FALSE(writeProfileString(file, "s", "k", "two\r\nlines"));
    EXPECT_EQ(read(file), "[s]\r\nk=v\r\n");
}

}  // namespace
}  // namespace velmora::platform
