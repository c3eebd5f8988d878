// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-db: makes, inspects and checks trojan databases.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "database/trojanloader.h"
#include "dbjson.h"
#include "dbsource.h"
#include "platform/atomicfile.h"
#include "qdb/dbpassword.h"
#include "qdb/qdberrors.h"
#include "qdb/qdbformat.h"
#include "qdb/qdbitem.h"
#include "qdb/qdbwriter.h"
#include "scan/fingerprint.h"
#include "update/databasestamp.h"
#include "update/minisign.h"

namespace {

using namespace velmora;

// Printed by --help and appended to the error for a missing command.
constexpr const char* kHelp = R"(Usage: velmora-db COMMAND ...

  compile SOURCE OUT [--password P] [--compress]
      Builds the database OUT from the text SOURCE. Without --password the
      database is protected with the program's password; --password '' writes
      it unprotected. --compress stores the items compressed.
  decompile DB [--password P]
      Prints the source of DB; compiling it gives a database with the same
      dump.
  dump DB [--password P]
      Prints DB as one JSON object:
      {"case_sensitive": bool, "fields": [{"name": text, "type": code}, ...],
       "hidden": [{"key": text, "length": n}, ...],
       "items": [{"key": text, "values": {field name: text, ...}}, ...]}
      Fields in field order, hidden entries in ascending key order, items in
      key order. Each value is the field as text; a value that cannot be shown
      is {"error": message}. A byte of 0x80 or more stands as the character of
      the same number.
  load DB [--password P] [--sysdir S] [--windir W]
      What the program's database loading puts in its trojan table, as one
      JSON object.
  publish DB DIR [--key SECRETKEY]
      Makes DIR a mirror folder for velmora-update: DIR/velmora.vdb, and with
      an unencrypted minisign secret key (minisign -G -W) its signature
      DIR/velmora.vdb.minisig, whose trusted comment names the version, date,
      trojans, size and SHA-256. Without --key it prints the minisign command
      that signs it.
  fingerprint FILE...
      One line per file: its Fingerprint, two blanks and the path; "-" for a
      file that has none (empty, unreadable or not a regular file).
  --help, --version

Without --password, decompile, dump and load open with the program's password.
On any failure the message goes to standard error and the exit status is 1.

Database source (see velmora-db(1) and docs/database-source.md):
  Lines of NAME = VALUE under [section] headers; blank lines and lines
  beginning with "#" or ";" are skipped. Blanks around NAME and VALUE are
  dropped. "\xHH" is any byte and "\\" a backslash; any other backslash stands
  for itself (HKLM\Software).

  [database]      case-sensitive = yes | no  (item keys compare with case)
  [fields]        NAME = TYPE, one line per field in field order; TYPE is
                  integer, real, boolean, date-time, string, string2, date,
                  time or a type code 1-255
  [item KEY]      one block per item, navigated in key order:
    NAME = VALUE    a value in its type's text: integer 42, real 1.5,
                    boolean TRUE/FALSE, date-time 2024-01-31 13:05:00 (or a
                    date alone), date 2024-01-31, time 13:05:00, strings as
                    they are; repeated lines of a field are joined with CR LF
    NAME:hex = 01 02 ...  the value's exact bytes
    !bytes = 01 02 ...    the item's exact bytes instead of its fields
    A field without a line is empty.
  [hidden KEY]    a hidden entry as it is stored: text = TEXT (the text and a
                  NUL) or hex = BYTES; lines continue the entry

  A Velmora database has the fields created, modified, version, name,
  description, fingerprints, cleaners and exceptions; its first item (the
  smallest key) is the header with version, created and modified, and every
  further item is one trojan with one Fingerprint per fingerprints line and
  one "KIND,TARGET[,PARAM]" per cleaners line.
)";

// std::exit does not unwind the stack, so no destructors of local objects run.
[[noreturn]] void die(const std::string& message) {
    std::cerr << message << "\n";
    std::exit(1);
}

// Filled once for every command; each command reads only the fields it uses. An absent password is
// nullopt, which is not the same as an empty one: --password '' writes a database without
// protection. sysdir and windir are the defaults that load passes to loadTrojanTable.
struct Options {
    std::vector<std::string> positional;
    std::optional<std::string> password;
    std::string key;
    std::string sysdir = "C:\\WINDOWS\\SYSTEM\\";
    std::string windir = "C:\\WINDOWS\\";
    bool compress = false;
};

// Options may stand anywhere among the positional arguments, and a repeated option keeps its last
// value. An argument that does not begin with "--", such as "-" or "-h", is positional; "--" alone
// is an unknown option.
Options parseOptions(int argc, char** argv, int first) {
    Options options;
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--password" || arg == "--sysdir" || arg == "--windir" || arg == "--key") {
            if (i + 1 >= argc) die(arg + " needs a value");
            // The value is taken as it is, even when it begins with "--".
            const std::string value = argv[++i];
            if (arg == "--password") options.password = value;
            if (arg == "--sysdir") options.sysdir = value;
            if (arg == "--windir") options.windir = value;
            if (arg == "--key") options.key = value;
        } else if (arg.rfind("--password=", 0) == 0) {
            // 11 is the length of "--password=", so "--password=" alone gives an empty password.
            options.password = arg.substr(11);
        } else if (arg == "--compress") {
            options.compress = true;
        } else if (arg.size() > 1 && arg.rfind("--", 0) == 0) {
            die("unknown option " + arg);
        } else {
            options.positional.push_back(arg);
        }
    }
    return options;
}

// A source is a regular file: a folder reads as nothing, and a FIFO could wait for ever.
std::string readFile(const std::string& path) {
    std::optional<std::string> text = platform::readWholeFile(path);
    if (!text) die("cannot read " + path + " (a readable regular file is needed)");
    return *text;
}

// Writes through a new file in the same folder that replaces OUT only when complete.
void writeFile(const std::string& path, const std::string& bytes) {
    if (!platform::writeFileAtomically(path, bytes)) die("cannot write " + path);
}

void openDatabase(TQDBItem& db, const Options& options) {
    if (options.positional.size() != 1) die("one database name expected (see --help)");
    std::string name = options.positional[0];
    // Inspecting never creates a missing file, as opening it would.
    const std::filesystem::path opened(qdbWithDefaultExtension(name));
    if (!std::filesystem::exists(opened)) die(qdbFileError(-2, opened.string()).what());
    if (!std::filesystem::is_regular_file(opened)) die(opened.string() + " is not a file");
    db.setReadOnly(true);
    db.setPassword(options.password.value_or(kDefaultDatabasePassword));
    db.setFileName(name);
    db.ReadFieldDefinitions();
}

// Errors in the source arrive as exceptions, which main reports with exit status 1.
int compileCommand(const Options& options) {
    if (options.positional.size() != 2) die("compile SOURCE OUT expected (see --help)");
    QdbContent content = dbtool::compileSource(readFile(options.positional[0]));
    std::string password = options.password.value_or(kDefaultDatabasePassword);
    // The name the readers will open: ".QDB" is added to a name without extension.
    writeFile(qdbWithDefaultExtension(options.positional[1]),
              qdbWriteDatabase(content, password, options.compress));
    return 0;
}

int decompileCommand(const Options& options) {
    TQDBItem db;
    openDatabase(db, options);
    std::cout << dbtool::decompileDatabase(db);
    return 0;
}

int dumpCommand(const Options& options) {
    TQDBItem db;
    openDatabase(db, options);
    std::cout << dbtool::dumpDatabase(db);
    return 0;
}

int loadCommand(const Options& options) {
    TQDBItem db;
    openDatabase(db, options);
    ttrojans table;
    std::vector<std::string> exceptions;
    // Fills table and exceptions, using the --sysdir and --windir values or their defaults.
    loadTrojanTable(db, options.sysdir, options.windir, table, exceptions);
    std::cout << dbtool::trojanTableJson(table, databaseInfoLine(table), exceptions);
    return 0;
}

// O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOCTTY keeps a terminal from becoming
// the controlling one. fstat tests the descriptor that is read, so the file checked is the file
// fingerprinted. A path that cannot be opened, is not a regular file or yields no fingerprint
// prints "-".
int fingerprintCommand(const Options& options) {
    if (options.positional.empty()) die("fingerprint FILE... expected (see --help)");
    for (const std::string& path : options.positional) {
        std::optional<std::string> fingerprint;
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) fingerprint = fingerprintOfFd(fd);
            ::close(fd);
        }
        std::cout << fingerprint.value_or("-") << "  " << path << "\n";
    }
    return 0;
}

// A text as one word for a POSIX shell.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The database must load through inspectDatabase before anything is written, and its size and
// SHA-256 go into the trusted comment. The secret key is read and parsed before DIR is touched, so
// a bad key leaves the folder as it was.
int publishCommand(const Options& options) {
    if (options.positional.size() != 2)
        die("publish DB DIR [--key SECRETKEY] expected (see --help)");
    namespace fs = std::filesystem;
    const fs::path database = options.positional[0];
    const fs::path folder = options.positional[1];
    std::string error;
    const auto stamp = inspectDatabase(database, error);
    if (!stamp) die("the database " + database.string() + " does not load: " + error);
    const auto bytes = platform::readWholeFile(database);
    const auto sha = fileSha256(database);
    if (!bytes || !sha) die("cannot read " + database.string());
    const std::string comment = trustedCommentFor({*stamp, bytes->size(), *sha});

    std::optional<MinisignSecretKey> key;
    if (!options.key.empty()) {
        const auto text = platform::readWholeFile(options.key);
        if (!text) die("cannot read the secret key " + options.key);
        key = parseSecretKey(*text, error);
        if (!key) die("the secret key " + options.key + " cannot be used: " + error);
    }
    std::error_code ec;
    // An error is ignored here; it shows up as the write below failing.
    fs::create_directories(folder, ec);
    const fs::path published = folder / "velmora.vdb";
    const fs::path signature = folder / "velmora.vdb.minisig";
    if (!platform::writeFileAtomically(published, *bytes))
        die("cannot write " + published.string());
    if (!key) {
        // A signature of an earlier database would only be refused by every updater.
        fs::remove(signature, ec);
        std::cout << "Wrote " << published.string() << " (" << stampText(*stamp) << ", "
                  << trojanCountText(stamp->trojans) << "). Sign it with:\n"
                  << "minisign -S -s SECRETKEY -m " << shellQuoted(published.string()) << " -t "
                  << shellQuoted(comment) << "\n";
        return 0;
    }
    // The digest is taken of the copy just written, so the signature covers exactly the published
    // bytes.
    const auto digest = fileDigest(published);
    if (!digest) die("cannot read " + published.string());
    const auto text =
        signDigest(*key, *digest, comment,
                   "signature from minisign secret key " + keyIdText(key->keyId), error);
    if (!text) die("cannot sign: " + error);
    // The signature is written only after the database it signs.
    if (!platform::writeFileAtomically(signature, *text)) die("cannot write " + signature.string());
    std::cout << "Wrote " << published.string() << " and " << signature.string() << " ("
              << stampText(*stamp) << ", " << trojanCountText(stamp->trojans) << ", key "
              << keyIdText(key->keyId) << ").\n";
    return 0;
}

// The command is argv[1] and its options start at argv[2]; the help and version forms are checked
// first, so they take no options.
int run(int argc, char** argv) {
    if (argc < 2) die(std::string("no command given\n") + kHelp);
    std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kHelp;
        return 0;
    }
    if (command == "--version") {
        std::cout << "velmora-db " << VELMORA_VERSION << " (Velmora 3.1 BUILD "
                  << VELMORA_BUILD_TEXT << ")\n";
        return 0;
    }
    Options options = parseOptions(argc, argv, 2);
    if (command == "compile") return compileCommand(options);
    if (command == "decompile") return decompileCommand(options);
    if (command == "dump") return dumpCommand(options);
    if (command == "fingerprint") return fingerprintCommand(options);
    if (command == "load") return loadCommand(options);
    if (command == "publish") return publishCommand(options);
    die("unknown command " + command + " (see --help)");
}

}  // namespace

int main(int argc, char** argv) {
    // The program takes its locale from the environment.
    std::setlocale(LC_ALL, "");
    try {
        // Exceptions thrown by any command end here and leave through die, with exit status 1.
        const int status = run(argc, argv);
        // Output that did not arrive (a full disk, a closed pipe) is a failure too.
        std::cout.flush();
        // The flush makes a write that failed show in the stream state before the status is
        // returned.
        if (!std::cout) die("cannot write the output");
        return status;
    } catch (const std::exception& error) {
        die(error.what());
    }
}
