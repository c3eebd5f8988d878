// SPDX-License-Identifier: GPL-3.0-or-later
// Archive scanning on real archives written in the test: ZIP by libarchive's writer and the
// zip program, self-extracting ZIP and RAR, RAR 4 built byte by byte (no free program writes
// RAR), ARJ by the arj program. A back-end program that is missing skips its cases.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "environment/windowsfiles.h"
#include "scan/archivekit.h"
#include "scan/fingerprint.h"
#include "support/enginefixture.h"
#include "support/testprefix.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

using namespace std::string_literals;

// --- writing archives ---

struct Member {
    // Lets a member be written as a brace list of two to four values: name and content, then
    // optionally a count of trailing zero bytes and a link target, as the tests below do.
    Member(std::string name, std::string content, uint64_t zeros = 0, std::string linkTo = {})
        : name(std::move(name)),
          content(std::move(content)),
          zeros(zeros),
          linkTo(std::move(linkTo)) {}
    std::string name;
    std::string content;
    uint64_t zeros;      // written after content: a member that inflates to this size
    std::string linkTo;  // a symbolic link instead of a file
};

// Deleter for the unique_ptr in writeWithLibarchive, so the writer is freed on every return,
// including the early return a failed ASSERT makes.
struct WriteArchiveFree {
    void operator()(archive* handle) const { archive_write_free(handle); }
};

// Writes the members to `file` as a ZIP, or as a restricted pax tar when `tar` is set. A non-empty
// password turns on ZipCrypto encryption, which is a ZIP option. Any failing step ends the
// function through ASSERT with the archive left unfinished.
void writeWithLibarchive(const fs::path& file, const std::vector<Member>& members, bool tar = false,
                         const std::string& password = {}) {
    std::unique_ptr<archive, WriteArchiveFree> writer(archive_write_new());
    if (tar) {
        archive_write_set_format_pax_restricted(writer.get());
    } else {
        archive_write_set_format_zip(writer.get());
    }
    // An empty password writes members unencrypted; only a non-empty one sets the zip encryption
    // option and the passphrase.
    if (!password.empty()) {
        ASSERT_EQ(archive_write_set_options(writer.get(), "zip:encryption=zipcrypt"), ARCHIVE_OK);
        ASSERT_EQ(archive_write_set_passphrase(writer.get(), password.c_str()), ARCHIVE_OK);
    }
    ASSERT_EQ(archive_write_open_filename(writer.get(), file.c_str()), ARCHIVE_OK);
    for (const Member& member : members) {
        // Each member gets its own entry object, freed at the end of the loop turn or on an early
        // ASSERT return.
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            archive_entry_free);
        archive_entry_set_pathname(entry.get(), member.name.c_str());
        archive_entry_set_perm(entry.get(), 0644);
        if (!member.linkTo.empty()) {
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), member.linkTo.c_str());
            archive_entry_set_size(entry.get(), 0);
        } else {
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            // The size in the header must cover the content and the zeros together, since both are
            // written as the member's data below; a member of "MZ" and 100 MiB of zeros is
            // declared as 104857602 bytes.
            archive_entry_set_size(entry.get(),
                                   static_cast<la_int64_t>(member.content.size() + member.zeros));
        }
        ASSERT_EQ(archive_write_header(writer.get(), entry.get()), ARCHIVE_OK);
        archive_write_data(writer.get(), member.content.data(), member.content.size());
        // One shared 1 MiB buffer of zeros, built on the first call and reused by every later call
        // and member.
        static const std::string zeros(1 << 20, '\0');
        // Zeros go out in chunks of at most 1 MiB: 100 MiB takes 100 full chunks, and 1.5 MiB
        // takes one full chunk and one of 512 KiB. Each chunk must be written in full or the
        // ASSERT fails.
        for (uint64_t left = member.zeros; left > 0;) {
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
            ASSERT_EQ(archive_write_data(writer.get(), zeros.data(), chunk), la_ssize_t(chunk));
            left -= chunk;
        }
    }
    ASSERT_EQ(archive_write_close(writer.get()), ARCHIVE_OK);
}

// Bitwise CRC-32 with the reflected polynomial 0xEDB88320, initial value and final XOR all ones,
// as ZIP, RAR and ARJ use. Empty input gives 0.
uint32_t crc32Of(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// Appends the low `width` bytes of `value`, least significant first; width 2 keeps only bits 0 to
// 15.
void put(std::string& out, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A RAR 4 archive of stored members: marker, archive header, one file header (with the
// low 16 bits of its CRC-32) and the bytes of each member, end block.
std::string rar4(const std::vector<Member>& members) {
    // Each block after the seven marker bytes is its 2-byte CRC followed by the body. The sizes
    // written into the headers count that CRC as well.
    std::string out("Rar!\x1A\x07\x00", 7);
    // The CRC covers only the body, so it is computed before the body is appended and placed in
    // front of it.
    const auto block = [&out](const std::string& body) {
        put(out, crc32Of(body) & 0xFFFF, 2);
        out += body;
    };
    std::string archiveHeader("\x73", 1);
    put(archiveHeader, 0, 2);
    // Header size 13: the 2 CRC bytes plus a body of 1 + 2 + 2 + 2 + 4 = 11 bytes.
    put(archiveHeader, 13, 2);
    put(archiveHeader, 0, 2);
    put(archiveHeader, 0, 4);
    block(archiveHeader);
    for (const Member& member : members) {
        std::string header("\x74", 1);
        put(header, 0x8000, 2);
        // Header size 32 + name length: the 2 CRC bytes, 30 fixed body bytes
        // (1+2+2+4+4+1+4+4+1+1+2+4), then the name.
        put(header, static_cast<uint32_t>(32 + member.name.size()), 2);
        // Stored members are not compressed, so packed and unpacked sizes are both the content
        // length, and the member's bytes follow its header as they are.
        put(header, static_cast<uint32_t>(member.content.size()), 4);  // packed
        put(header, static_cast<uint32_t>(member.content.size()), 4);  // unpacked
        header.push_back(2);                                           // Windows
        put(header, crc32Of(member.content), 4);
        put(header, 0x28210000, 4);  // 2000-01-01 00:00
        header.push_back(20);        // version needed
        header.push_back(0x30);      // stored
        put(header, static_cast<uint32_t>(member.name.size()), 2);
        put(header, 0x20, 4);
        header += member.name;
        block(header);
        out += member.content;
    }
    out += std::string("\xC4\x3D\x7B\x00\x40\x07\x00", 7);
    return out;
}

// Looks up `name` in each PATH folder in turn and returns the first that the process may execute.
// Empty PATH entries are skipped rather than read as the current folder, and an unset PATH finds
// nothing.
std::optional<fs::path> findTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Runs a tool in `cwd` with its output on /dev/null; its exit status.
int runTool(std::vector<std::string> args, const fs::path& cwd) {
    // `args` is taken by value, so its strings outlive the spawn and their data() pointers can
    // serve as argv; the list ends with a null pointer, as exec requires.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only stdout and stderr are sent to /dev/null; stdin is inherited.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The child changes to `cwd` before it runs, so relative names on the command line resolve
    // there while the test's own working folder stays as it is.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    // If the spawn fails, status stays -1, which WIFEXITED does not report as a normal exit, so
    // the result is -1; a child killed by a signal also gives -1.
    int status = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The members written as files in a new folder, then packed by a program run there.
std::string packWithTool(test::TestPrefix& env, const std::vector<Member>& members,
                         std::vector<std::string> command, const std::string& archiveName) {
    // Every member is written as a file named by its own name in one folder, so the names passed
    // to the tool are relative to it.
    const fs::path work = env.makeFolder("pack");
    for (const Member& member : members) test::writeHostFile(work / member.name, member.content);
    // The member names are appended after the given command, which is a copy, so the caller's
    // vector is left as it was.
    for (const Member& member : members) command.push_back(member.name);
    // EXPECT rather than ASSERT: a failing tool still lets the archive be read, and the test goes
    // on to fail on its results.
    EXPECT_EQ(runTool(command, work), 0);
    return test::readHostFile(work / archiveName);
}

// Fingerprint of the bytes a scanner would read first: at most kFingerprintBytes of the content. A
// NUL is appended after the counted bytes, and the length passed leaves it out.
std::string fingerprintOf(std::string content) {
    content.resize(std::min(content.size(), kFingerprintBytes));
    content.push_back('\0');
    return *fingerprintOfHead(content.data(), content.size() - 1);
}

const std::string kTrojanOne = "MZ\x90\x00 trojan one's program"s;
const std::string kTrojanTwo = "MZ\x90\x00 trojan two's program"s;
const std::string kHarmless = "nothing to see";
// An "MZ" program head before an archive: 64 KiB, as self-extractors' programs are at least.
const std::string kSfxStub = "MZ" + std::string(0x10000 - 2, '\x01');

// Sixteen member patterns; TrojanUnderATextNameIsFoundOnlyWithScanstealth checks the count is
// still 16 after a scan.
constexpr const char* kPatterns[] = {
    "*.reg", "*.exe", "*.com", "*.sys", "*.dl?", "*.ocx", "*.bin", "*.scr",
    "*.drv", "*.bat", "*.cpl", "*.ini", "*.vbs", "*.shs", "*.htm", "*.html",
};

// --- the fixture: the engines with two trojans and a drive C: holding the archives ---

class ArchiveScanTest : public test::EngineFixture {
  protected:
    // Trojan.One is added first, at index 0, and Trojan.Two at index 1; the two-trojan test below
    // relies on that order.
    ArchiveScanTest() {
        archivePatterns().assign(std::begin(kPatterns), std::end(kPatterns));
        addTrojan("Trojan.One", {fingerprintOf(kTrojanOne)});
        addTrojan("Trojan.Two", {fingerprintOf(kTrojanTwo)});
        startScanDialog();
    }

    // Each trojan gets one fingerprint list and a single cleaner record with no registry root and
    // empty strings. The kind tests read cleaners[0].target back as the archive's path.
    void addTrojan(const std::string& name, std::vector<std::string> fingerprints) {
        ttrojanrec& trojan = trojans().trojan.emplace_back();
        trojan.name = name;
        trojan.fingerprints = std::move(fingerprints);
        trojan.cleaners.push_back({1, platform::RegRoot::None, "", "", ""});
    }

    // Puts the bytes on drive C: and scans them as an archive.
    void scan(const std::string& bytes, const std::string& winPath = kArchive) {
        // Each call rewrites the file at `winPath`, so successive scans of kArchive replace one
        // another's bytes.
        env.writeFile(winPath, bytes);
        // Every scan in these tests expects scanarchive to return false, whether a trojan is found
        // or not.
        EXPECT_FALSE(engine().scanarchive(winPath));
    }

    // The session-log lines holding `part`, without their time stamps.
    std::vector<std::string> loggedLines(const std::string& part) const {
        // Only the text after the first "] " is searched, so a time stamp cannot produce a match.
        // A line without "] " is searched whole.
        std::vector<std::string> lines;
        std::stringstream text(shown.str());
        for (std::string line; std::getline(text, line);) {
            const size_t stamp = line.find("] ");
            if (stamp != std::string::npos) line.erase(0, stamp + 2);
            if (line.find(part) != std::string::npos) lines.push_back(line);
        }
        return lines;
    }

    // One line per cleaner record built, such as "Constructing Cleaner Record for Trojan.One which
    // was found in C:\data\archive.dat".
    std::vector<std::string> reports() const { return loggedLines("Constructing Cleaner Record"); }

    // Nothing is left in the temporary folder once a scan is over.
    std::vector<std::string> tempLeftovers() const {
        // Only the direct entries of the temporary folder are listed, by file name; an empty
        // result means every extraction folder was removed.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(env.host("C:\\windows\\temp")))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // The default drive C: path scanned by scan(), and the target the kind test expects in the
    // cleaner record.
    static constexpr const char* kArchive = "C:\\data\\archive.dat";
};

// --- a trojan inside each kind of archive is reported under the archive's path, once ---

struct KindCase {
    // Also yields the instance's test name once non-alphanumeric characters are replaced.
    const char* label;
    const char* tool;  // a program the case needs, or nullptr
    // Captureless lambdas convert to this plain function pointer, which lets kKinds be a constant
    // table.
    std::string (*make)(test::TestPrefix& env, const std::vector<Member>& members);
};

// Three cases need no program: the libarchive ZIP and the two built by rar4. The self-extracting
// ZIP runs zip -A on a stub followed by a ZIP. The self-extracting RAR and ARJ are only the stub
// followed by the archive.
const KindCase kKinds[] = {
    {"zip by libarchive", nullptr,
     [](test::TestPrefix& env, const std::vector<Member>& members) {
         const fs::path file = env.makeFolder("zip") / "a.zip";
         writeWithLibarchive(file, members);
         return test::readHostFile(file);
     }},
    {"zip by the zip program", "zip",
     [](test::TestPrefix& env, const std::vector<Member>& members) {
         return packWithTool(env, members, {"zip", "-q", "a.zip"}, "a.zip");
     }},
    {"self-extracting zip", "zip",
     [](test::TestPrefix& env, const std::vector<Member>& members) {
         const fs::path folder = env.makeFolder("sfx");
         writeWithLibarchive(folder / "a.zip", members);
         test::writeHostFile(folder / "a.exe", kSfxStub + test::readHostFile(folder / "a.zip"));
         EXPECT_EQ(runTool({"zip", "-q", "-A", "a.exe"}, folder), 0);
         return test::readHostFile(folder / "a.exe");
     }},
    {"rar 4", nullptr,
     [](test::TestPrefix&, const std::vector<Member>& members) { return rar4(members); }},
    {"self-extracting rar", nullptr,
     [](test::TestPrefix&, const std::vector<Member>& members) {
         return kSfxStub + rar4(members);
     }},
    {"arj", "arj",
     [](test::TestPrefix& env, const std::vector<Member>& members) {
         return packWithTool(env, members, {"arj", "a", "-e", "-i", "a.arj"}, "a.arj");
     }},
    {"self-extracting arj", "arj",
     [](test::TestPrefix& env, const std::vector<Member>& members) {
         return kSfxStub + packWithTool(env, members, {"arj", "a", "-e", "-i", "a.arj"}, "a.arj");
     }},
};

class ArchiveKindTest : public ArchiveScanTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ArchiveKindTest, TrojanMemberIsReportedUnderTheArchivesPath) {
    const KindCase& kind = GetParam();
    // A case whose program is not on PATH is skipped, not failed.
    if (kind.tool && !findTool(kind.tool)) GTEST_SKIP() << kind.tool << " is not installed";
    const std::vector<Member> members = {
        {"readme.txt", kHarmless}, {"setup.exe", kTrojanOne}, {"lib.dll", kHarmless}};
    // readme.txt and lib.dll are harmless; only setup.exe holds a trojan, so exactly one report is
    // expected.
    scan(kind.make(env, members));

    EXPECT_EQ(reports(), std::vector<std::string>{"Constructing Cleaner Record for Trojan.One "
                                                  "which was found in C:\\data\\archive.dat"})
        << shown.str();
    // ASSERT, because the next line indexes entry[0].
    ASSERT_EQ(cleaner().cleanlist.count(), 1);
    EXPECT_EQ(cleaner().cleanlist.entry[0].cleaners[0].target, kArchive);
    EXPECT_EQ(scanDialog().trojansfoundlist, std::vector<std::string>{"Trojan.One"});
    // setup.exe and lib.dll match the member patterns, readme.txt does not: two
    // members unpacked, each counted once in filecount and twice in scancount.
    EXPECT_EQ(engine().counts().filecount, 2);
    EXPECT_EQ(engine().counts().scancount, 4);
    // After the scan no extraction folder is left, no archive name remains in the dialog, the
    // progress display is hidden and no problem is flagged.
    EXPECT_TRUE(tempLeftovers().empty());
    EXPECT_EQ(scanDialog().arcfile, "");
    EXPECT_FALSE(scanDialog().dprogress.visible);
    EXPECT_FALSE(scanDialog().problemsseen);
}

// Test names may contain only letters, digits and underscores, so "self-extracting zip" becomes
// "self_extracting_zip" and "rar 4" becomes "rar_4".
INSTANTIATE_TEST_SUITE_P(Kinds, ArchiveKindTest, ::testing::ValuesIn(kKinds), [](const auto& info) {
    std::string name = info.param.label;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
});

// --- the member patterns and scanstealth ---

TEST_F(ArchiveScanTest, TrojanUnderATextNameIsFoundOnlyWithScanstealth) {
    // Neither name matches a member pattern: notes.txt has a .txt extension and noextension has
    // none.
    const fs::path file = env.makeFolder("zip") / "a.zip";
    writeWithLibarchive(file, {{"notes.txt", kTrojanOne}, {"noextension", kTrojanTwo}});
    scan(test::readHostFile(file));
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(engine().counts().filecount, 0);

    // With scanstealth both members are unpacked (filecount 2), yet the archive yields one report,
    // not one per trojan.
    options().scanstealth = true;
    scan(test::readHostFile(file));
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_EQ(engine().counts().filecount, 2);
    // The member patterns are widened for that one call only.
    EXPECT_EQ(archivePatterns().size(), 16u);
}

TEST_F(ArchiveScanTest, TwoTrojansInOneArchiveAreReportedOnceForTheLastInTableOrder) {
    // A member listed under both trojans: the walk ends on the later one.
    trojans().trojan[1].fingerprints.push_back(fingerprintOf(kTrojanOne));
    const fs::path file = env.makeFolder("zip") / "a.zip";
    writeWithLibarchive(file, {{"a.exe", kTrojanOne}, {"b.exe", kTrojanOne}});
    scan(test::readHostFile(file));
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_NE(reports()[0].find("for Trojan.Two which"), std::string::npos);
}

TEST_F(ArchiveScanTest, TarAndUnknownFilesAreNeverUnpacked) {
    const fs::path file = env.makeFolder("tar") / "a.tar";
    // true selects the tar writer; that archive and the bare program bytes on the next line must
    // both be left unpacked.
    writeWithLibarchive(file, {{"a.exe", kTrojanOne}}, true);
    scan(test::readHostFile(file));
    // The bare program bytes start with "MZ" yet are no archive: nothing is reported and filecount
    // stays 0.
    scan(kTrojanOne);
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(engine().counts().filecount, 0);
    EXPECT_FALSE(scanDialog().dprogress.visible);
}

// --- unsafe and hostile archives ---

TEST_F(ArchiveScanTest, MemberPathsAreFlattenedAndNothingIsWrittenOutside) {
    const fs::path file = env.makeFolder("zip") / "a.zip";
    // Parent steps with either slash, an absolute path, a name that is only "..", and a symbolic
    // link to a host file. The link has no content.
    writeWithLibarchive(file, {{"../../evil1.exe", kHarmless},
                               {"/tmp/evil2.exe", kHarmless},
                               {"..\\..\\evil3.exe", kHarmless},
                               {"a/../../../evil4.exe", kTrojanOne},
                               {"..", kTrojanOne},
                               {"link.exe", "", 0, "/etc/passwd"}});
    scan(test::readHostFile(file));
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_EQ(engine().counts().filecount, 4);
    EXPECT_TRUE(tempLeftovers().empty());
    // No file whose name contains "evil" may appear anywhere under the prefix, and the absolute
    // member must not have been written to /tmp.
    for (const auto& entry : fs::recursive_directory_iterator(env.base()))
        EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos) << entry.path();
    EXPECT_FALSE(fs::exists("/tmp/evil2.exe"));
}

TEST_F(ArchiveScanTest, ArjMemberPathsStayInside) {
    if (!findTool("arj")) GTEST_SKIP() << "arj is not installed";
    // arj writes no such names itself: they are put into its member header afterwards.
    std::string arj =
        packWithTool(env, {{"aaaaaaaaaa.exe", kTrojanOne}}, {"arj", "a", "-i", "a.arj"}, "a.arj");
    // The ten-letter name is 14 bytes, so any replacement must keep that length to leave the
    // header's size unchanged.
    const size_t name = arj.find("aaaaaaaaaa.exe");
    // The member header starts at the last occurrence of the two marker bytes before the name; the
    // code expects its 16-bit size next, low byte first.
    const size_t header = arj.rfind("\x60\xEA", name);
    ASSERT_NE(header, std::string::npos);
    // Little-endian: bytes 0x2A and 0x00 at header + 2 and header + 3 give a size of 42.
    const size_t size = static_cast<unsigned char>(arj[header + 2]) |
                        static_cast<size_t>(static_cast<unsigned char>(arj[header + 3])) << 8;
    for (const char* hostile : {"../../evil.exe", "/tmp/evil5.ex"}) {
        std::string bytes = arj;
        // Names are padded with NULs to 14 bytes: "../../evil.exe" already has 14 and gets none,
        // "/tmp/evil5.ex" has 13 and gets one.
        bytes.replace(name, 14, std::string(hostile).append(14 - strlen(hostile), '\0'));
        std::string crc;
        // The header's CRC-32 covers the `size` bytes from header + 4 and is stored in the 4 bytes
        // right after them, so it is recomputed once the name has changed.
        put(crc, crc32Of(std::string_view(bytes).substr(header + 4, size)), 4);
        bytes.replace(header + 4 + size, 4, crc);
        scan(bytes);
    }
    // "evil5.ex" matches none of the member patterns, so the one expected report comes from the
    // first name.
    EXPECT_EQ(reports().size(), 1u) << shown.str();
    EXPECT_TRUE(tempLeftovers().empty());
    for (const auto& entry : fs::recursive_directory_iterator(env.base()))
        EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos) << entry.path();
    EXPECT_FALSE(fs::exists("/tmp/evil5.ex"));
}

TEST_F(ArchiveScanTest, DamagedArchivesAreSkippedAndTheUnreadablePartReported) {
    const fs::path file = env.makeFolder("zip") / "a.zip";
    writeWithLibarchive(file, {{"a.exe", kTrojanOne}, {"b.exe", kTrojanTwo}});
    // Four damaged inputs: the first 40 bytes of a real ZIP, a ZIP local-header signature followed
    // by 0xFF filler, a RAR with one flipped byte, and the RAR marker alone.
    const std::string whole = test::readHostFile(file);
    std::string flipped = rar4({{"a.exe", kTrojanOne}});
    // Offset 30 falls in the file header's packed-size field: 7 marker bytes, 13 for the archive
    // header, then 2 CRC, 1 type, 2 flags and 2 size bytes reach 27, and the packed size fills 27
    // to 30.
    flipped[30] ^= 0x55;  // the file header's CRC no longer matches
    for (const std::string& bytes :
         {whole.substr(0, 40), std::string("PK\x03\x04", 4) + std::string(100, '\xFF'), flipped,
          std::string("Rar!\x1A\x07\x00", 7)}) {
        scan(bytes);
    }
    EXPECT_TRUE(reports().empty());
    EXPECT_TRUE(tempLeftovers().empty());
    // A member that could not be read may be the trojan: the person is told.
    EXPECT_TRUE(scanDialog().problemsseen);
    // At least one line of the problem report must begin with the partly-examined text; any of the
    // four scans may add it.
    const auto& report = scanDialog().ProblemReport;
    EXPECT_TRUE(std::any_of(report.begin(), report.end(), [](const std::string& line) {
        return line.starts_with("PROBLEM: This archive was only partly examined: ");
    }));
}

// Names never run out: the trojan after a thousand members of its name is still found.
TEST_F(ArchiveScanTest, ATrojanAfterAThousandMembersOfItsNameIsFound) {
    std::vector<Member> members;
    // All 1001 names flatten to setup.exe, and so does the trojan that comes last, so 1002 members
    // share one name.
    for (int i = 0; i < 1001; ++i)
        members.emplace_back("dir" + std::to_string(i) + "/setup.exe", "x");
    members.emplace_back("setup.exe", kTrojanOne);
    const fs::path file = env.makeFolder("zip") / "a.zip";
    writeWithLibarchive(file, members);
    scan(test::readHostFile(file));
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_FALSE(scanDialog().problemsseen);
    EXPECT_TRUE(tempLeftovers().empty());
}

// "No trojans were detected." must not cover what was never looked at.
TEST_F(ArchiveScanTest, AnArchivePastTheEntryCapIsAProblem) {
    std::vector<Member> members;
    // reserve only avoids repeated growth of this large vector.
    members.reserve(kMaxArchiveEntries + 1);
    // Names such as "e0" and "e1" match no member pattern, so only the trojan could be unpacked,
    // and it is the entry just past the cap.
    for (long i = 0; i < kMaxArchiveEntries; ++i) members.emplace_back("e" + std::to_string(i), "");
    members.emplace_back("setup.exe", kTrojanOne);
    const fs::path file = env.makeFolder("zip") / "a.zip";
    writeWithLibarchive(file, members);
    scan(test::readHostFile(file));
    EXPECT_TRUE(reports().empty());
    // The full problem report is exactly four lines: the archive's path, the PROBLEM and SOLUTION
    // lines, then an empty line.
    EXPECT_EQ(scanDialog().ProblemReport,
              (std::vector<std::string>{
                  kArchive,
                  "PROBLEM: This archive was only partly examined: it holds more than 100000 "
                  "entries.",
                  "SOLUTION: Unpack the archive and scan its files, or inspect it manually.", ""}));
    EXPECT_TRUE(tempLeftovers().empty());
}

TEST_F(ArchiveScanTest, PasswordsOfTheListOpenEncryptedMembers) {
    const fs::path folder = env.makeFolder("zip");
    // Both members are ZipCrypto-encrypted; only good.zip uses a password the test expects the
    // engine to try.
    writeWithLibarchive(folder / "good.zip", {{"a.exe", kTrojanOne}}, false, "infected");
    writeWithLibarchive(folder / "bad.zip", {{"a.exe", kTrojanTwo}}, false, "not-in-the-list");
    scan(test::readHostFile(folder / "good.zip"), "C:\\data\\good.zip");
    scan(test::readHostFile(folder / "bad.zip"), "C:\\data\\bad.zip");
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_NE(reports()[0].find("Trojan.One which was found in C:\\data\\good.zip"),
              std::string::npos);
    // The member of bad.zip is not counted, since it could not be read.
    EXPECT_EQ(engine().counts().filecount, 1);
    EXPECT_TRUE(tempLeftovers().empty());
}

TEST_F(ArchiveScanTest, ArjPasswordsOpenGarbledMembers) {
    if (!findTool("arj")) GTEST_SKIP() << "arj is not installed";
    // -gvirus tells arj to garble the member with the password "virus".
    scan(packWithTool(env, {{"a.exe", kTrojanOne}}, {"arj", "a", "-e", "-i", "-gvirus", "a.arj"},
                      "a.arj"));
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_EQ(engine().counts().filecount, 1);
    EXPECT_TRUE(tempLeftovers().empty());
}

TEST_F(ArchiveScanTest, StopRequestEndsTheExtractionAndLooksUpWhatWasUnpacked) {
    const fs::path file = env.makeFolder("zip") / "a.zip";
    writeWithLibarchive(file, {{"a.exe", kTrojanOne}, {"b.exe", kTrojanTwo}, {"c.exe", kHarmless}});
    // The stop is requested before the scan begins; the test then expects exactly one member
    // unpacked (filecount 1) and that member, a.exe, still looked up.
    engine().cancel();
    scan(test::readHostFile(file));
    EXPECT_EQ(engine().counts().filecount, 1);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_NE(reports()[0].find("Trojan.One"), std::string::npos);
    EXPECT_TRUE(tempLeftovers().empty());
}

// --- missing programs ---

class PathGuard {
  public:
    // Replaces PATH and keeps the old value; an unset PATH is remembered as absent, so the
    // destructor unsets it rather than setting it empty.
    explicit PathGuard(const std::string& path) {
        if (const char* old = std::getenv("PATH")) old_ = old;
        ::setenv("PATH", path.c_str(), 1);
    }
    // Restores PATH when the guard leaves scope, even if an assertion inside that scope fails.
    ~PathGuard() { old_ ? ::setenv("PATH", old_->c_str(), 1) : ::unsetenv("PATH"); }

  private:
    // Empty when PATH was unset at construction.
    std::optional<std::string> old_;
};

TEST_F(ArchiveScanTest, MissingProgramSkipsTheArchiveWithALogLine) {
    if (!findTool("arj")) GTEST_SKIP() << "arj is not installed";
    const std::string arj =
        packWithTool(env, {{"a.exe", kTrojanOne}}, {"arj", "a", "-i", "a.arj"}, "a.arj");
    // Seven NUL bytes, then the "**ACE**" marker, then filler: enough for the kind to be detected
    // as ACE without any program reading it.
    const std::string ace = std::string(7, '\0') + "**ACE**" + std::string(40, '\0');
    {
        // PATH now names only an empty folder, so neither arj nor unace can be found for the two
        // scans in this block; the ARJ archive was packed before the guard.
        PathGuard guard(env.makeFolder("empty-bin").string());
        scan(arj, "C:\\data\\x.arj");
        scan(ace, "C:\\data\\y.ace");
    }
    // Each missing program yields exactly one log line, naming the archive kind, the path and the
    // program.
    EXPECT_EQ(loggedLines("Cannot look inside"),
              (std::vector<std::string>{
                  "Cannot look inside ARJ archive C:\\data\\x.arj: the arj program is not "
                  "installed.",
                  "Cannot look inside ACE archive C:\\data\\y.ace: the unace program is not "
                  "installed."}));
    EXPECT_TRUE(reports().empty());
    EXPECT_TRUE(tempLeftovers().empty());
}

TEST_F(ArchiveScanTest, AceThatUnaceCannotReadIsSkipped) {
    if (!findTool("unace")) GTEST_SKIP() << "unace is not installed";
    // No free program writes ACE archives: a damaged one shows that the run ends cleanly.
    std::string ace(64, '\0');
    // The marker sits at offset 7, as in the detection test; the rest of the 64 bytes stays NUL.
    ace.replace(7, 7, "**ACE**");
    scan(ace, "C:\\data\\y.ace");
    EXPECT_TRUE(reports().empty());
    // Unlike the missing-program case, a run of unace that fails produces no "Cannot look inside"
    // line.
    EXPECT_TRUE(loggedLines("Cannot look inside").empty());
    EXPECT_TRUE(tempLeftovers().empty());
}

// --- the extraction folder ---

TEST_F(ArchiveScanTest, NoTemporaryFolderSkipsTheArchiveWithALogLine) {
    // The temporary folder is a file here: no extraction folder can be made in it.
    const fs::path temp = env.host(platform::tempFolder(env.prefix()));
    // The temporary folder is replaced by a regular file of the same name.
    fs::remove_all(temp);
    test::writeHostFile(temp, "not a folder");
    const fs::path file = env.makeFolder("zip") / "a.zip";
    writeWithLibarchive(file, {{"a.exe", kTrojanOne}});
    scan(test::readHostFile(file), "C:\\data\\a.zip");
    EXPECT_TRUE(reports().empty());
    EXPECT_NE(shown.str().find("Cannot look inside archive C:\\data\\a.zip: no temporary folder "
                               "could be created."),
              std::string::npos)
        << shown.str();
}

TEST_F(ArchiveScanTest, ExtractionFolderNamesFollowTheGeneratorAndSkipTakenNames) {
    // A fresh engine's first extraction folder is "vr$1001" in the temporary folder, and it is
    // created on the host.
    const std::string first = engine().maketempfolder();
    EXPECT_EQ(first, "C:\\windows\\temp\\vr$1001");
    EXPECT_TRUE(fs::is_directory(env.host(first)));

    // A second set of engine parts on the same prefix starts its own generator.
    test::EngineParts again(env.prefix(), registry, clock, ui);
    // The generator's second number is 31; a file of that name is never used either.
    env.writeFile("C:\\windows\\temp\\vr1032", "");
    const std::string second = again.engine.maketempfolder();
    // "C:\windows\temp\vr" is 18 characters, so second[18] is the first character after "vr"; the
    // test requires it not to be '$'.
    EXPECT_EQ(second.substr(0, 18), "C:\\windows\\temp\\vr");
    // 1001 + 31 = 1032, so the plain file vr1032 occupies the name the generator would offer, and
    // the folder must take another.
    EXPECT_NE(second[18], '$');
    EXPECT_NE(second, "C:\\windows\\temp\\vr1032");
    EXPECT_TRUE(fs::is_directory(env.host(second)));
}

// --- the kit itself ---

TEST(ArchiveKit, MemberPatternsMatchAsWindowsDoes) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // The "?" must match exactly one character and letter case is ignored. "*.*" also matches a
    // name with no dot, "*" matches the empty name, and "*.htm" does not match ".html".
    const Case cases[] = {
        {"*.dl?", "X.DLL", true},   {"*.dl?", "x.dl", false},
        {"*.exe", "A.B.EXE", true}, {"*.exe", "a.exe.txt", false},
        {"*.htm", "a.html", false}, {"*.*", "noextension", true},
        {"*.*", "a.b", true},       {"a?c", "abc", true},
        {"a?c", "ac", false},       {"*", "", true},
        {"*.reg", ".reg", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(ArchiveKit, MemberNamesAreFlattened) {
    EXPECT_EQ(flattenMemberName("a/b/c.exe"), "c.exe");
    EXPECT_EQ(flattenMemberName("..\\..\\c.exe"), "c.exe");
    EXPECT_EQ(flattenMemberName("dir/"), "");
    EXPECT_EQ(flattenMemberName("a/.."), "");
    EXPECT_EQ(flattenMemberName("."), "");
    const std::string longName = std::string(300, 'x') + ".exe";
    // A 304-character name is cut to 200 characters and keeps its ".exe" extension.
    EXPECT_EQ(flattenMemberName(longName).size(), 200u);
    EXPECT_TRUE(flattenMemberName(longName).ends_with(".exe"));
}

class ArchiveKitTest : public test::PrefixTest {};

TEST_F(ArchiveKitTest, DetectsKindsByContent) {
    const fs::path folder = env.makeFolder("detect");
    writeWithLibarchive(folder / "tar", {{"a.exe", kTrojanOne}}, true);
    writeWithLibarchive(folder / "zip", {{"a.exe", kTrojanOne}});
    const std::string zip = test::readHostFile(folder / "zip");
    std::string arjHeader;
    // The ARJ cases are added only when the arj program is installed; the other cases run either
    // way.
    if (findTool("arj"))
        arjHeader =
            packWithTool(env, {{"a.exe", kTrojanOne}}, {"arj", "a", "-i", "a.arj"}, "a.arj");
    struct Case {
        std::string bytes;
        ArchiveKind kind;
    };
    // Tar, a stub without an archive after it, the ARJ marker bytes followed only by filler, and
    // empty input must all be detected as no archive.
    std::vector<Case> cases = {
        {zip, ArchiveKind::Zip},
        {kSfxStub + zip, ArchiveKind::ZipSfx},
        {rar4({{"a.exe", kTrojanOne}}), ArchiveKind::Rar},
        {kSfxStub + rar4({{"a.exe", kTrojanOne}}), ArchiveKind::RarSfx},
        {std::string(7, '\0') + "**ACE**" + std::string(20, '\0'), ArchiveKind::Ace},
        {test::readHostFile(folder / "tar"), ArchiveKind::None},
        {kSfxStub, ArchiveKind::None},
        {"\x60\xEA" + std::string(100, '\x10'), ArchiveKind::None},
        {"", ArchiveKind::None},
    };
    if (!arjHeader.empty()) {
        cases.push_back({arjHeader, ArchiveKind::Arj});
        cases.push_back({kSfxStub + arjHeader, ArchiveKind::ArjSfx});
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        test::writeHostFile(folder / "file", cases[i].bytes);
        const platform::UniqueFd fd = platform::openHostForRead(folder / "file");
        // The case index in the message tells which entry failed.
        EXPECT_EQ(detectArchive(fd.get()), cases[i].kind) << "case " << i;
    }
    // An invalid descriptor is reported as no archive.
    EXPECT_EQ(detectArchive(-1), ArchiveKind::None);
}

TEST_F(ArchiveKitTest, ZipBombCostsOnlyTheHeadOfItsMember) {
    const fs::path folder = env.makeFolder("bomb");
    // 100 MB of zeros deflate to about 100 KB.
    writeWithLibarchive(folder / "bomb.zip",
                        {{"bomb.exe", "MZ", 100ull * 1024 * 1024}, {"after.exe", kTrojanOne}});
    // The extractor is driven directly, without the engine: archive, output folder and patterns
    // are set, then Extract returns how many members it wrote.
    const fs::path out = env.makeFolder("out");
    auto extractor = makeExtractor(ArchiveKind::Zip);
    extractor->archiveFile = folder / "bomb.zip";
    extractor->extractFolder = out;
    extractor->patterns = {"*.exe"};
    std::vector<std::string> begun;
    // Called with each member's name as it begins, in archive order.
    extractor->OnBegin = [&begun](const std::string& name) { begun.push_back(name); };
    // Both members are extracted, so the large first member does not stop the one after it.
    EXPECT_EQ(extractor->Extract(), 2);
    EXPECT_EQ(begun, (std::vector<std::string>{"bomb.exe", "after.exe"}));
    // Only the first kMemberHeadBytes bytes of the 100 MiB member are written.
    EXPECT_EQ(fs::file_size(out / "bomb.exe"), kMemberHeadBytes);
    EXPECT_EQ(test::readHostFile(out / "after.exe"), kTrojanOne);
}

TEST_F(ArchiveKitTest, ArjMembersAreCutToTheirHead) {
    if (!findTool("arj")) GTEST_SKIP() << "arj is not installed";
    const fs::path folder = env.makeFolder("arj");
    // big.exe holds 1 MiB of zeros after "MZ", so it is larger than the head that is kept.
    test::writeHostFile(
        folder / "a.arj",
        packWithTool(env,
                     {{"big.exe", "MZ" + std::string(1 << 20, '\0')}, {"small.exe", kTrojanOne}},
                     {"arj", "a", "-i", "a.arj"}, "a.arj"));
    const fs::path out = env.makeFolder("out");
    auto extractor = makeExtractor(ArchiveKind::Arj);
    extractor->archiveFile = folder / "a.arj";
    extractor->extractFolder = out;
    extractor->patterns = {"*.exe"};
    EXPECT_EQ(extractor->Extract(), 2);
    // The large ARJ member is cut to kMemberHeadBytes; the small one is extracted whole.
    EXPECT_EQ(fs::file_size(out / "big.exe"), kMemberHeadBytes);
    EXPECT_EQ(test::readHostFile(out / "small.exe"), kTrojanOne);
}

TEST_F(ArchiveKitTest, SameNamesGetUniqueNamesAndLinksAreNeverFollowed) {
    const fs::path folder = env.makeFolder("dups");
    writeWithLibarchive(folder / "a.zip",
                        {{"one/x.exe", "first"}, {"two/x.exe", "second"}, {"X.EXE", "third"}});
    const fs::path out = env.makeFolder("out");
    const fs::path outside = env.makeFolder("outside") / "target.exe";
    // The link's target does not exist; if extraction wrote through the link, outside/target.exe
    // would appear.
    fs::create_symlink(outside, out / "x.exe");  // planted before extraction
    auto extractor = makeExtractor(ArchiveKind::Zip);
    extractor->archiveFile = folder / "a.zip";
    extractor->extractFolder = out;
    extractor->patterns = {"*.exe"};
    // All three are written even though their names collide.
    EXPECT_EQ(extractor->Extract(), 3);
    EXPECT_FALSE(fs::exists(outside));
    // x.exe is already taken by the planted link, so the two members flattened to x.exe get the
    // numbered names x~2.exe and x~3.exe.
    EXPECT_EQ(test::readHostFile(out / "x~2.exe"), "first");
    EXPECT_EQ(test::readHostFile(out / "x~3.exe"), "second");
    // X.EXE keeps its own name: it differs in case from x.exe, which the numbering does not count
    // as taken.
    EXPECT_EQ(test::readHostFile(out / "X.EXE"), "third");
}

}  // namespace
}  // namespace velmora
