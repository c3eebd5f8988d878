// SPDX-License-Identifier: GPL-3.0-or-later
#include "guard/guardengine.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>

#include "database/trojandatabase.h"
#include "environment/drives.h"
#include "environment/paths.h"
#include "environment/windowsfiles.h"
#include "guard/guardfinds.h"
#include "platform/files.h"
#include "qdb/qdbitem.h"
#include "scan/fingerprint.h"
#include "scan/scanlists.h"

// posix_spawnp below passes this environment on, so xdg-user-dir sees the guard's own HOME and XDG
// settings.
extern char** environ;

namespace velmora {

namespace fs = std::filesystem;

namespace {

std::string withBackslash(std::string folder) {
    // "C:\windows" becomes "C:\windows\", and an empty folder becomes "\", so the system and
    // Windows folders always end in a backslash.
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder;
}

// The folder `xdg-user-dir DOWNLOAD` names; none when it names the home folder itself (no
// download folder set up), which is far too much to watch.
std::optional<fs::path> downloadFolder() {
    int pipeFds[2];
    // Close-on-exec on both ends keeps them from other processes; the child's copy onto its
    // output, made by dup2, does not carry the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    // The tool's complaints go to /dev/null instead of the guard's own error output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("xdg-user-dir"), const_cast<char*>("DOWNLOAD"), nullptr};
    pid_t pid = 0;
    // The tool is looked for along PATH; a nonzero result means it did not start, and then nothing
    // is read or waited for.
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[4096];
        ssize_t got;
        // Reads until end of file or an error, trying again when a signal interrupts.
        while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0) text.append(buffer, static_cast<size_t>(got));
        // The child is reaped so it does not stay a zombie.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(pipeFds[0]);
    while (!text.empty() && (text.back() == '\n' || text.back() == '/')) text.pop_back();
    const char* home = std::getenv("HOME");
    // Trailing newlines and slashes are gone by now, so "/home/u/\n" compares equal to a HOME of
    // "/home/u"; with HOME unset only an empty answer is refused.
    if (text.empty() || (home && fs::path(text) == fs::path(home))) return std::nullopt;
    std::error_code ec;
    // A folder that is named but not there gives none.
    if (!fs::is_directory(text, ec)) return std::nullopt;
    return fs::path(text);
}

}  // namespace

GuardEngine::GuardEngine(const platform::Prefix& prefix, std::string databasePassword,
                         Notify notify)
    : prefix_(prefix),
      databasePassword_(std::move(databasePassword)),
      notify_(std::move(notify)),
      registry_(prefix),
      systemInfo_(registry_),
      log_(prefix, [this]() -> const logoptionsrec& { return options_.logoptions; }),
      undoMove_(
          prefix, programFolder(),
          [this](const fs::path& host, const std::string& winPath, const std::string& trojan) {
              // UndoMove can ask through this whether a file holds a trojan; with an empty name,
              // any trojan counts.
              return holdsTrojan(host, winPath, trojan);
          },
          [this](const std::string& line) { WriteLog(line); }) {}

GuardEngine::~GuardEngine() = default;

fs::path GuardEngine::programFolder() const {
    // Empty when the prefix has no host path for the program folder; databaseFile is then the bare
    // relative name.
    return platform::hostPath(prefix_, platform::kProgramDirectory).value_or(fs::path());
}

fs::path GuardEngine::databaseFile() const {
    return programFolder() / "velmora.vdb";
}

fs::path GuardEngine::findsFile() const {
    return guardFindsFile(prefix_.root());
}

bool GuardEngine::load() {
    // The options come first: the session log reads them through its lambda, and the scan engine
    // is given them below.
    LoadOptions(registry_, platform::kProgramDirectory, options_);
    // Set before the database is read, because loadTrojanDatabase takes them.
    sysdir_ = withBackslash(prefix_.systemDirectory());
    windir_ = withBackslash(prefix_.windowsDirectory());
    archivepatterns_.assign(std::begin(kArchivePatterns), std::end(kArchivePatterns));
    extensionlist_.assign(std::begin(kScanExtensions), std::end(kScanExtensions));
    engine_ = std::make_unique<ScanEngine>(
        prefix_, systemInfo_, clock_,
        ScanEngine::Lists{options_, trojans_, extensionlist_, exceptionlist_, archivepatterns_},
        log_, quietObserver_);
    // On failure the engine exists without a built lookup, and the caller gets false.
    if (!loadDatabaseInto(trojans_, exceptionlist_)) return false;
    // The engine's lookup is built only once the table is filled; reloadDatabase builds it again
    // after each replacement.
    engine_->buildLookup();
    return true;
}

void GuardEngine::useDescriptorLookup() {
    // Remembered so reloadDatabase rebuilds this second index only when system mode asked for it.
    descriptorLookup_ = true;
    lookup_.build(trojans_);
}

bool GuardEngine::reloadDatabase() {
    // Read into locals, so a failed read leaves trojans_ and exceptionlist_ as they were.
    ttrojans table;
    std::vector<std::string> exceptions;
    if (!loadDatabaseInto(table, exceptions)) {
        WriteLog(
            "Guard: the replaced trojan database cannot be read; the one loaded before "
            "stays in use.");
        return false;
    }
    // The new table and exceptions are moved in first; both lookups are then rebuilt from them.
    trojans_ = std::move(table);
    exceptionlist_ = std::move(exceptions);
    engine_->buildLookup();
    if (descriptorLookup_) lookup_.build(trojans_);
    WriteLog("Guard: trojan database reloaded, " + std::to_string(trojans_.count()) + " trojans.");
    return true;
}

bool GuardEngine::loadDatabaseInto(ttrojans& table, std::vector<std::string>& exceptions) {
    TrojanLoadHooks hooks;
    hooks.log = [this](const std::string& line) { WriteLog(line); };
    const platform::Status loaded =
        loadTrojanDatabase({databaseFile(), databasePassword_,
                            platform::hostPath(prefix_, platform::tempFolder(prefix_))},
                           sysdir_, windir_, table, exceptions, hooks);
    // The reason is logged here, so callers only see false.
    if (!loaded) WriteLog("Guard: unable to load the trojan database: " + loaded.error());
    return loaded.ok();
}

std::vector<fs::path> GuardEngine::defaultFolders() const {
    std::vector<fs::path> folders;
    std::error_code ec;
    // Letters a to y: z is left out by the bound. A letter with no target, or one that is no
    // folder, is passed over.
    for (char letter = 'a'; letter < 'z'; ++letter) {
        const auto target = platform::driveTarget(prefix_, letter);
        if (target && fs::is_directory(*target, ec)) folders.push_back(*target);
    }
    if (const auto downloads = downloadFolder()) folders.push_back(*downloads);
    return folders;
}

std::vector<fs::path> GuardEngine::watchedFolders() const {
    if (options_.guardfolders.empty()) return defaultFolders();
    std::vector<fs::path> folders;
    size_t start = 0;
    const std::string& list = options_.guardfolders;
    // `<=` lets the item after the last ';' be read: "  /a ; ;/b" gives "/a", "" and "/b", so
    // folders /a and /b; a list of only blanks gives no folders, not the default ones.
    while (start <= list.size()) {
        const size_t end = std::min(list.find(';', start), list.size());
        std::string item = list.substr(start, end - start);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back())))
            item.pop_back();
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front())))
            item.erase(0, 1);
        if (!item.empty()) folders.emplace_back(item);
        start = end + 1;
    }
    return folders;
}

void GuardEngine::newBatch() {
    // Clearing the cache makes the first file of the batch look its folder's Windows path up
    // again; the scan engine is told a new scan begins.
    cachedHostFolder_.clear();
    cachedWindowsFolder_.reset();
    engine_->newScan();
}

std::vector<GuardFind> GuardEngine::check(const fs::path& host) {
    struct stat st {};
    // lstat sees the link itself; when it fails, the path is handled as a plain file.
    if (::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return checkLink(host);
    const fs::path folder = host.parent_path();
    // The result is cached even when it is none, so each later file of a folder outside every
    // drive is turned away without a second lookup.
    if (cachedHostFolder_.empty() || folder != cachedHostFolder_) {
        cachedHostFolder_ = folder;
        cachedWindowsFolder_ = platform::windowsPath(prefix_, folder);
    }
    const std::string name = host.filename().string();
    // A name with a backslash has no Windows path.
    if (!cachedWindowsFolder_ || name.empty() || name.find('\\') != std::string::npos) return {};
    std::string winPath = *cachedWindowsFolder_;
    // A drive's root path such as "C:\" already ends in a backslash and gets none added.
    if (winPath.back() != '\\') winPath += '\\';
    winPath += name;
    std::vector<GuardFind> finds = trojansAt(winPath);
    // A file that is two trojans' is reported twice and moved once.
    for (size_t i = 0; i < finds.size(); ++i) {
        finds[i].host = host;
        report(finds[i], i == 0);
    }
    return finds;
}

std::vector<GuardFind> GuardEngine::checkLink(const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::canonical(link, ec);
    // canonical follows every link in the chain; a dangling link, a loop, or a target that is no
    // regular file gives no finds.
    if (ec || !fs::is_regular_file(target, ec)) return {};
    const auto targetPath = platform::windowsPath(prefix_, target);
    if (!targetPath) return {};
    // The link outside every drive is named by its host path instead.
    const std::string linkPath = platform::windowsPath(prefix_, link).value_or(link.string());
    std::vector<GuardFind> finds = trojansAt(*targetPath);
    for (GuardFind& find : finds) {
        find.link = linkPath;
        // The host stays empty and mayClean is false, so neither the link nor its target is moved.
        report(find, false);
    }
    if (!finds.empty())
        WriteLog("Guard: " + linkPath + " is a symbolic link to " + *targetPath +
                 "; the link and the file it names are left as they are.");
    return finds;
}

std::vector<GuardFind> GuardEngine::trojansAt(const std::string& winPath) {
    std::vector<GuardFind> finds;
    // The scan engine answers with indices into the trojan table, each turned into its name here.
    for (const int trojanIndex : engine_->check(winPath)) {
        const std::string& name = trojans_.trojan[static_cast<size_t>(trojanIndex)].name;
        // Two entries of the table may share a name: the file is told once for it.
        if (std::none_of(finds.begin(), finds.end(),
                         [&](const GuardFind& find) { return find.trojan == name; }))
            finds.push_back({name, winPath, {}, {}});
    }
    return finds;
}

bool GuardEngine::holdsTrojan(const fs::path& host, const std::string& winPath,
                              const std::string& trojan) {
    // The file's own fingerprint first: the scan's filter would judge the folder it is in
    // (an undo record being made, which an ignore list may name), not the file.
    const platform::UniqueFd fd(
        ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const auto text = fd.valid() ? fingerprintOfFd(fd.get()) : std::nullopt;
    const auto digest = text ? parseFingerprint(*text) : std::nullopt;
    for (const ttrojanrec& entry : trojans_.trojan) {
        // With an empty name this loop matches nothing, so "any trojan" rests on the scan below.
        if (!digest || trojan.empty() || entry.name != trojan) continue;
        bool holds = false;
        // Each digest slot of every entry with that name is compared; one equal slot is enough.
        entry.fingerprints.forEachDigest(
            [&](size_t, const Md5Digest& slot) { holds = holds || slot == *digest; });
        if (holds) return true;
    }
    // An archive holds it further in: the scan's own look.
    for (const int trojanIndex : engine_->check(winPath)) {
        // With an empty name any trojan the scan finds counts.
        if (trojan.empty() || trojans_.trojan[static_cast<size_t>(trojanIndex)].name == trojan)
            return true;
    }
    return false;
}

std::vector<std::string> GuardEngine::trojansOfDescriptor(int fd) const {
    std::vector<std::string> names;
    // The fingerprint comes from the open descriptor, not from a path, so it is the opened file
    // that is judged.
    const auto fingerprint = fingerprintOfFd(fd);
    if (!fingerprint) return names;
    lookup_.forEachMatch(*fingerprint, [&](int trojanIndex) {
        // Unlike trojansAt, a name is listed once for each table entry that matches.
        names.push_back(trojans_.trojan[static_cast<size_t>(trojanIndex)].name);
    });
    return names;
}

void GuardEngine::report(const GuardFind& find, bool mayClean) {
    // For example "T found in C:\a.exe (named by the link C:\l.lnk)".
    const std::string text =
        find.trojan + " found in " + find.path +
        (find.link.empty() ? std::string() : " (named by the link " + find.link + ")");
    WriteLog("Guard: " + text);
    // Every find is appended with the current time, before any move is tried.
    appendGuardFind(findsFile(), {std::time(nullptr), find.trojan, find.path});
    bool cleaned = false;
    // Autoclean needs the option, `mayClean` and a host path; finds through a link have no host
    // path.
    if (options_.autoclean && mayClean && !find.host.empty()) cleaned = moveIntoUndoRecord(find);
    const std::string body =
        cleaned ? text + ". It was moved into an undo record; velmora --restore puts it back."
                : text + ".";
    // The log and the finds file are written even when there is no notifier.
    if (!notify_) return;
    if (const platform::Status sent = notify_("Velmora: trojan found", body); sent) {
        notifyFailure_.clear();
    } else if (sent.error() != notifyFailure_) {
        // Said once for as long as it lasts: a desktop without a notification service stays
        // without one. Another reason, or the same after a notification went through, is new.
        notifyFailure_ = sent.error();
        WriteLog("Guard: no desktop notification: " + sent.error());
    }
}

bool GuardEngine::moveIntoUndoRecord(const GuardFind& find) {
    const platform::Result<std::string> record = undoMove_.move(find.host, find.path, find.trojan);
    if (!record) {
        // Two lines: why the move stopped, then what became of the file.
        WriteLog("Guard: the move of " + find.path + " stopped: " + record.error() + ".");
        WriteLog("Guard: could not move " + find.path +
                 " into an undo record; it is left as it is.");
        return false;
    }
    WriteLog("Guard: " + find.path + " moved into the undo record " + *record);
    return true;
}

void GuardEngine::anchorWatchedFolders(const std::vector<fs::path>& folders) {
    undoMove_.anchor(folders);
}

fs::path GuardEngine::stagingFolder() const {
    return undoMove_.stagingFolder();
}

std::vector<fs::path> GuardEngine::finishUnfinishedMoves() {
    // The host paths handed back are those of files to check again.
    return undoMove_.finishLeftovers();
}

}  // namespace velmora
