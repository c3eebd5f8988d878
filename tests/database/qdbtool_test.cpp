// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-db against an independent writer and reader of the file format (qdbgen.py).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/qdbtestutil.h"

namespace velmora {
namespace {

const std::string kTool = std::string(VELMORA_BINARY_DIR) + "/velmora-db";
const std::string kGen = std::string(VELMORA_SOURCE_DIR) + "/tests/database/qdbgen.py";
const std::string kShippedSource = std::string(VELMORA_SOURCE_DIR) + "/data/velmora.vdbsrc";

// Holds the exit status of a command, or -1 when it did not exit normally, with everything it
// wrote to each stream.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

class QdbTool : public ::testing::Test {
  protected:
    void SetUp() override {
        // std::system returns non-zero when python3 cannot run, so every test of the fixture is
        // skipped rather than failed.
        if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
        ASSERT_TRUE(std::filesystem::exists(kTool)) << "build velmora-db first";
        ::setenv("LC_ALL", "C", 1);  // dates in the C locale, as qdbgen.py writes them
    }
    ToolRun run(const std::string& command) {
        std::string out = dir.file("stdout"), err = dir.file("stderr");
        // The command goes to the shell unquoted, so paths with spaces or quotes would split. The
        // two output files are overwritten on every run.
        int status = std::system((command + " > " + out + " 2> " + err).c_str());
        // WIFEXITED separates a normal exit from one ended by a signal; only a normal exit yields
        // its code.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::readBytes(out),
                test::readBytes(err)};
    }
    // Both JSON files hold the same value (compared by qdbgen.py, which prints differences).
    void expectSameJson(const std::string& a, const std::string& b) {
        ToolRun compare = run("python3 " + kGen + " compare " + a + " " + b);
        EXPECT_EQ(compare.status, 0) << compare.out;
    }
    std::string save(const std::string& name, const std::string& text) {
        // Writes the text into the temporary folder and returns its path. Saving again under the
        // same name overwrites the file, which the loops rely on when they reuse names.
        test::writeBytes(dir.file(name), text);
        return dir.file(name);
    }

    test::TempFolder dir;
};

TEST_F(QdbTool, IndependentDatabasesDumpExactlyAndDecompileRoundTrips) {
    struct Case {
        std::string options, password;
    };
    // Each case pairs qdbgen.py options with the password the tool must be given. The case using
    // the program's default password passes no password flag, so the tool's own default is
    // exercised.
    const Case cases[] = {
        {"", ""},
        {"--compress", ""},
        {"--password pw", "pw"},
        {"--password pw --compress --interleave", "pw"},
        {"--case-sensitive --interleave --compress", ""},
        {"--password morvatesk --big", ""},  // several cipher blocks; the default password
        {"--password pw --big --compress --interleave", "pw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string db = dir.file("gen.qdb");
        ToolRun made = run("python3 " + kGen + " make " + db + " " + c.options);
        ASSERT_EQ(made.status, 0) << made.err;
        // When the default password is among the options, no --password flag is passed. Otherwise
        // the case's password, possibly empty, is quoted so that an empty one still reaches the
        // tool as an argument.
        std::string password = c.options.find("morvatesk") == std::string::npos
                                   ? " --password '" + c.password + "'"
                                   : "";
        ToolRun dump = run(kTool + " dump " + db + password);
        ASSERT_EQ(dump.status, 0) << dump.err;
        // The dump must equal the JSON that qdbgen.py printed while making the database.
        expectSameJson(save("expected.json", made.out), save("dump.json", dump.out));

        ToolRun source = run(kTool + " decompile " + db + password);
        ASSERT_EQ(source.status, 0) << source.err;
        std::string again = dir.file("again.qdb");
        ToolRun compiled = run(kTool + " compile " + save("src.txt", source.out) + " " + again +
                               " --compress" + password);
        ASSERT_EQ(compiled.status, 0) << compiled.err;
        ToolRun redump = run(kTool + " dump " + again + password);
        ASSERT_EQ(redump.status, 0) << redump.err;
        EXPECT_EQ(redump.out, dump.out);
    }
}

TEST_F(QdbTool, LoadGivesTheTrojanTableTheIndependentLoaderExpects) {
    // Both the plain and the compressed form of the generated trojan table must load to the JSON
    // that qdbgen.py expects.
    for (const std::string options : {"", " --compress"}) {
        const std::string db = dir.file("trojans.vdb");
        ToolRun made = run("python3 " + kGen + " trojans " + db +
                           " --password morvatesk --windir 'W:\\'" + options);
        ASSERT_EQ(made.status, 0) << made.err;
        // The windir must match the one given to qdbgen.py, since the expected JSON was built with
        // it.
        ToolRun loaded = run(kTool + " load " + db + " --windir 'W:\\'");
        ASSERT_EQ(loaded.status, 0) << loaded.err;
        expectSameJson(save("expected.json", made.out), save("loaded.json", loaded.out));
    }
}

TEST_F(QdbTool, CompiledDatabasesReadByTheIndependentReader) {
    // The source covers every named field type and a numeric type given as raw hex. It has two
    // item keys that differ only in case, which case-sensitive = yes allows, and a field given on
    // two lines. It also holds escapes and a hidden entry.
    const std::string source = R"(# every type
[database]
case-sensitive = yes
[fields]
n = integer
r = real
b = boolean
dt = date-time
s = string
s2 = string2
d = date
t = time
odd = 130
[item Key]
n = -5
r = 2.5
b = TRUE
dt = 1850-06-01 06:30:00
s = caf\xE9 \\x41 HKLM\Software
s = second line
s2 =
d = 2024-02-29
t = 23:59:59
odd:hex = 01 02
[item key]
n:hex = 01 02
s = \x20padded\x20
[hidden Note]
text = free
)";
    std::string src = save("every.txt", source);
    for (const std::string options : {"--password ''", "--compress", "--password x --compress"}) {
        SCOPED_TRACE(options);
        // Each option set is applied both to this source and to the shipped database source.
        for (const std::string& input : {src, kShippedSource}) {
            std::string db = dir.file("c.qdb");
            ASSERT_EQ(run(kTool + " compile " + input + " " + db + " " + options).status, 0);
            // The password is picked from the options text. It is x when given and empty for the
            // quoted empty argument; otherwise it is the program's default.
            std::string password = options.find("x") != std::string::npos    ? "x"
                                   : options.find("''") != std::string::npos ? ""
                                                                             : "morvatesk";
            ToolRun read =
                run("python3 " + kGen + " read " + db + " --password '" + password + "'");
            ASSERT_EQ(read.status, 0) << read.err;
            ToolRun dump = run(kTool + " dump " + db + " --password '" + password + "'");
            ASSERT_EQ(dump.status, 0) << dump.err;
            expectSameJson(save("read.json", read.out), save("dump.json", dump.out));
        }
    }
    ASSERT_EQ(run(kTool + " compile " + src + " " + dir.file("c.qdb") + " --password ''").status,
              0);
    ToolRun dump = run(kTool + " dump " + dir.file("c.qdb") + " --password ''");
    // Checks how the source is decoded. \xE9 becomes é, and a doubled backslash before x41 becomes
    // a single literal backslash. The lone backslash in HKLM\Software is kept, and the two s lines
    // are joined with CRLF.
    EXPECT_NE(dump.out.find(R"("s": "caf\u00e9 \\x41 HKLM\\Software\r\nsecond line")"),
              std::string::npos)
        << dump.out;
}

TEST_F(QdbTool, ShippedDatabaseHoldsTheTestFile) {
    std::string db = dir.file("velmora.vdb");
    ASSERT_EQ(run(kTool + " compile " + kShippedSource + " " + db + " --compress").status, 0);
    ToolRun dump = run(kTool + " dump " + db);  // the program's password
    ASSERT_EQ(dump.status, 0) << dump.err;
    // An empty password is refused for the shipped database, so it is encrypted with the program's
    // own password.
    EXPECT_EQ(run(kTool + " dump " + db + " --password ''").err,
              "The password you have provided is invalid\n");

    const std::string testFile =
        R"(X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*)";
    // The test file must be exactly 68 bytes, so any change to the raw string is caught here.
    ASSERT_EQ(testFile.size(), 68u);
    std::string a = save("a.com", testFile), b = save("b.com", testFile + "\r\n"),
                c = save("c.com", testFile + "\n"), empty = save("empty", "");
    // The empty file and the folder are passed along with the three copies to check how paths
    // without a fingerprint are reported.
    ToolRun prints = run(kTool + " fingerprint " + a + " " + b + " " + c + " " + empty + " " +
                         dir.path().string());
    ASSERT_EQ(prints.status, 0);
    size_t line = 0;
    for (const std::string& path : {a, b, c}) {
        // Each output line is a 32-character fingerprint, two spaces, the path and a newline, so
        // the offset grows by 32 + 2 + path length + 1. All three copies must be found in the
        // shipped dump: no line ending, CRLF and LF.
        std::string fingerprint = prints.out.substr(line, 32);
        EXPECT_EQ(prints.out.substr(line + 32, path.size() + 3), "  " + path + "\n");
        EXPECT_NE(dump.out.find(fingerprint), std::string::npos) << fingerprint;
        line += 32 + 2 + path.size() + 1;
    }
    // The empty file and the folder are listed with a dash in place of the fingerprint.
    EXPECT_EQ(prints.out.substr(line), "-  " + empty + "\n-  " + dir.path().string() + "\n");
    // The shipped entry's cleaners must begin with these lines, in this order.
    EXPECT_NE(dump.out.find(R"("cleaners": "1,testfile.com\r\n2,testfile.com,HKLM\\Software\\)"
                            R"(Microsoft\\Windows\\CurrentVersion\\Run\r\n2,testfile.com,HKCU\\)"),
              std::string::npos);
}

TEST_F(QdbTool, FailuresGiveTheComponentsMessage) {
    std::string db = dir.file("p.qdb");
    ASSERT_EQ(run("python3 " + kGen + " make " + db + " --password pw").status, 0);
    ToolRun wrong = run(kTool + " dump " + db + " --password nope");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "The password you have provided is invalid\n");

    // The std::string parameter is built from a const char*, which stops at the embedded null
    // byte, so only QDX is written.
    std::string junk = save("junk.qdb", "QDX\0 not a database");
    EXPECT_EQ(run(kTool + " dump " + junk).err, "The file " + junk + " is not a valid QDB file\n");
    std::string missing = dir.file("missing.qdb");
    EXPECT_EQ(run(kTool + " decompile " + missing).err,
              "Could not find the file " + missing + "\n");
    EXPECT_FALSE(std::filesystem::exists(missing));

    std::string shortItem =
        save("short.txt", "[fields]\na = string\nb = string\n[item x]\n!bytes = 00 00 00 00\n");
    std::string sdb = dir.file("short.qdb");
    ASSERT_EQ(run(kTool + " compile " + shortItem + " " + sdb).status, 0);
    ToolRun dump = run(kTool + " dump " + sdb);
    EXPECT_EQ(dump.status, 1);
    EXPECT_EQ(dump.err, "Stream read error\n");

    ToolRun bad =
        run(kTool + " compile " + save("bad.txt", "[fields]\nn = integer\n[item a]\nn = x\n") +
            " " + dir.file("bad.qdb"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "line 4: \"x\" is no integer\n");
    // Loading the short database fails with status 1 as well.
    EXPECT_EQ(run(kTool + " load " + sdb).status, 1);

    // Each source fault names the line that holds it.
    const struct {
        const char* source;
        const char* message;
    } faults[] = {
        {"[fields]\nn = integer\n[item a]\n\nm = 1\n", "line 5: no field named m\n"},
        {"[fields]\nn = integer\n[item a]\nn = 1\nN = 2\n", "line 5: field n takes one line\n"},
        {"[fields]\nn = integer\n[item a]\n[item b]\n[item A]\n",
         "line 5: item key A given twice (first on line 3)\n"},
    };
    // Each fault source is saved under the same name and compiled. The message counts lines from
    // 1, blank lines included. Field names and item keys match without regard to case, so N
    // repeats n and A repeats a.
    for (const auto& fault : faults) {
        ToolRun failed = run(kTool + " compile " + save("fault.txt", fault.source) + " " +
                             dir.file("fault.qdb"));
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.err, fault.message);
    }
    // Neither a folder nor a FIFO is a source (the FIFO must not be waited on).
    const std::string fifo = dir.file("fifo");
    // The FIFO has no writer, so a tool that opened it for reading would block. Compile must
    // refuse it without waiting.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& source : {dir.path().string(), fifo}) {
        EXPECT_EQ(run(kTool + " compile " + source + " " + dir.file("x.qdb")).status, 1);
    }
    // Every write to /dev/full fails, so the dump must notice the failed output and exit with 1.
    if (std::filesystem::exists("/dev/full")) {  // output that cannot be written fails
        const int status =
            std::system((kTool + " dump " + db + " --password pw >/dev/full 2>/dev/null").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    }
}

TEST_F(QdbTool, DecompileKeepsBackslashesEscapesAndEmptyItems) {
    // In the key, a doubled backslash is one backslash and \x5D is a closing bracket. In the
    // values, \x20 is a space, and \x01 is a control character that the dump shows escaped.
    const std::string source = R"([fields]
s = string
[item back\\\x5D]
s = C:\\\x20
S = a\\\x01
)";
    const std::string db = dir.file("b.qdb"), again = dir.file("b2.qdb");
    ASSERT_EQ(run(kTool + " compile " + save("b.txt", source) + " " + db).status, 0);
    ToolRun first = run(kTool + " dump " + db);
    // Two spellings of one field are one field: its lines join.
    EXPECT_NE(first.out.find(R"("s": "C:\\ \r\na\\\u0001")"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find(R"("key": "back\\]")"), std::string::npos) << first.out;
    ToolRun decompiled = run(kTool + " decompile " + db);
    ASSERT_EQ(run(kTool + " compile " + save("b2.txt", decompiled.out) + " " + again).status, 0)
        << decompiled.out;
    EXPECT_EQ(run(kTool + " dump " + again).out, first.out) << decompiled.out;

    // An item of no bytes at all stays one (its fields are not made empty records).
    const std::string empty = dir.file("e.qdb"), emptyAgain = dir.file("e2.qdb");
    // An item given as an empty !bytes line has no records at all, unlike an item whose fields are
    // empty.
    ASSERT_EQ(run(kTool + " compile " +
                  save("e.txt", "[fields]\ns = string\n[item e]\n!bytes =\n") + " " + empty)
                  .status,
              0);
    ToolRun emptySource = run(kTool + " decompile " + empty);
    EXPECT_NE(emptySource.out.find("[item e]\n!bytes =\n"), std::string::npos) << emptySource.out;
    ASSERT_EQ(run(kTool + " compile " + save("e2.txt", emptySource.out) + " " + emptyAgain).status,
              0);
    // The recompiled file must match the first one byte for byte.
    EXPECT_EQ(test::readBytes(emptyAgain), test::readBytes(empty));
}

}  // namespace
}  // namespace velmora
