// SPDX-License-Identifier: GPL-3.0-or-later
// Carrying out a clean-list entry's instructions.

#include <string>

#include "clean/cleaner.h"
#include "clean/cleantext.h"
#include "environment/linksafe.h"
#include "environment/windowsfiles.h"
#include "environment/wineinstall.h"
#include "platform/files.h"

namespace velmora {

namespace {

using platform::RegStatus;

// A key path that names no key below the root: removing it would remove a root key, which
// Windows refuses.
bool namesRootKey(const std::string& key) {
    return key.find_first_not_of('\\') == std::string::npos;
}

// Runs one entry's actions; every failure becomes a problem block of the scan dialog.
class EntryCleaner {
  public:
    EntryCleaner(Cleaner& program, const tcleanlistrec& entry) : p_(program), entry_(entry) {}

    void local(const tcleanrec& item) {
        switch (item.id) {
            case 1:
                localFile(item);
                break;
            case 2:
                localValue(item);
                break;
            case 3:
                localKey(item);
                break;
            case 5:
                localRename(item);
                break;
            case 6:
                localDefault(item);
                break;
            default:
                break;
        }
    }

    void remote(const tcleanrec& item);
    int problems() const { return problems_; }

  private:
    // A problem another try may mend (a full disk, a file in use, a running Wine): its step
    // stays in the journal.
    void problem(const std::string& item, const std::string& what, const std::string& solution) {
        ++problems_;
        lastingProblem(item, what, solution);
    }
    // One that another try would meet again: its step is done with.
    void lastingProblem(const std::string& item, const std::string& what,
                        const std::string& solution) {
        p_.observer().problem({entry_.name, item, what, solution});
    }
    // The host's Wine installation is the packages' to change: its files are reported, never
    // removed, renamed or scheduled for removal.
    bool leftToWine(const std::string& file) {
        if (!platform::isWineInstallationFile(p_.prefix(), file)) return false;
        problem(file, "PROBLEM: File belongs to the Wine installation and was left in place.",
                "SOLUTION: Reinstall Wine from the system's packages if the file was changed.");
        return true;
    }
    // True when the change is made or nothing was left to change. A change made inside the
    // clean run's batch is written when the run ends: its problem block waits until then.
    bool registryDone(RegStatus status, platform::RegRoot root, const std::string& item,
                      const char* what, const char* solution) {
        if (status == RegStatus::NotFound) return true;
        if (status != RegStatus::Ok) {
            if (const std::string why = p_.registry().changeProblem(); !why.empty())
                p_.WriteLog("CLEAN: " + item + " was not changed through Wine: " + why + ".");
            problem(item, what, solution);
            return false;
        }
        if (p_.registry().inBatch()) {
            p_.deferRegistryProblem(root, {entry_.name, item, what, solution});
        }
        return true;
    }
    // A change the registry could not take back (a hive key holding a value too large to
    // be written again): reported and left, since every try would meet it again.
    bool refused(platform::RegRoot root, const std::string& key, bool withSubkeys,
                 const std::string& item, const char* what, const char* solution) {
        const std::string reason = p_.registry().refusedChange(root, key, withSubkeys);
        if (reason.empty()) return false;
        p_.WriteLog("CLEAN: " + item + " was left as it is: " + reason + ".");
        lastingProblem(item, what, solution);
        return true;
    }
    static std::string valueItem(const tcleanrec& item) {
        return item.rootname + item.param + "\\" + item.target;
    }

    void localFile(const tcleanrec& item);
    void stripIniEntries(const std::string& text);
    void localValue(const tcleanrec& item);
    void localKey(const tcleanrec& item);
    void localRename(const tcleanrec& item);
    void localDefault(const tcleanrec& item);

    Cleaner& p_;
    const tcleanlistrec& entry_;
    int problems_ = 0;
};

void EntryCleaner::localFile(const tcleanrec& item) {
    p_.WriteLog("CLEAN: Cleaning ID = 1, Local File");
    if (!leftToWine(item.target) && !p_.removefile(item.target)) {
        if (p_.changeRefused()) return;
        p_.deleteatreboot(item.target);
        lastingProblem(item.target, "PROBLEM: Could not remove file.",
                       "SOLUTION: Reboot to allow Windows to remove the file.");
    }
    stripIniEntries(item.target);
    stripIniEntries(fileNameOf(item.target));
    if (!p_.stripstartuplines(fileNameOf(item.target))) {
        problem(item.target, "PROBLEM: Could not remove line from system files.",
                "SOLUTION: Check CONFIG.SYS and AUTOEXEC.BAT for this file and remove the line.");
    }
}

void EntryCleaner::stripIniEntries(const std::string& text) {
    const std::string winIni = p_.windir + "win.ini";
    const std::string systemIni = p_.windir + "system.ini";
    // Each is tried even when one fails; a file left unchanged is reported once.
    const bool winOk = p_.stripinivalue(winIni, "windows", "run", text) &
                       p_.stripinivalue(winIni, "windows", "load", text);
    const bool systemOk = p_.stripinivalue(systemIni, "boot", "drivers", text) &
                          p_.stripinivalue(systemIni, "boot", "shell", text);
    for (const auto& [ok, file] : {std::pair{winOk, &winIni}, std::pair{systemOk, &systemIni}}) {
        if (ok) continue;
        problem(*file, "PROBLEM: Could not remove line from system files.",
                "SOLUTION: Check this file for " + text + " and remove it.");
    }
}

// Only text values (REG_SZ, REG_EXPAND_SZ) can name a file to start; numbers, raw bytes and
// lists are passed over rather than read as text.
void EntryCleaner::localValue(const tcleanrec& item) {
    p_.WriteLog("CLEAN: Cleaning ID = 2, Local Registry");
    platform::Registry& registry = p_.registry();
    // A damaged registry file hides whether the key is there: say it was not cleaned.
    if (!registry.readable(item.root)) {
        problem(valueItem(item), "PROBLEM: Could not remove key data.",
                "SOLUTION: Check for and remove listed registry data manually.");
        return;
    }
    if (!registry.keyExists(item.root, item.param)) return;
    const std::string file = lowerAZ(item.target);
    if (file.empty()) return;  // an empty name would match every value
    for (const std::string& name : registry.valueNames(item.root, item.param)) {
        const auto value = registry.readValue(item.root, item.param, name);
        if (!value || (value->type != platform::kRegSz && value->type != platform::kRegExpandSz))
            continue;
        if (lowerAZ(value->asText()).find(file) == std::string::npos) continue;
        if (refused(item.root, item.param, false, valueItem(item),
                    "PROBLEM: Could not remove key data.",
                    "SOLUTION: Check for and remove listed registry data manually."))
            return;
        if (!p_.undoValue(item.root, item.param, name, std::nullopt)) return;
        // A value that another clean removed meanwhile is done.
        const RegStatus status = registry.deleteValue(item.root, item.param, name);
        if (registryDone(status, item.root, valueItem(item), "PROBLEM: Could not remove key data.",
                         "SOLUTION: Check for and remove listed registry data manually."))
            return;
    }
}

void EntryCleaner::localKey(const tcleanrec& item) {
    p_.WriteLog("CLEAN: Cleaning ID = 3, Local Registry");
    platform::Registry& registry = p_.registry();
    if (registry.readable(item.root) && !registry.keyExists(item.root, item.target)) return;
    if (!namesRootKey(item.target) &&
        refused(item.root, item.target, true, item.rootname + item.target,
                "PROBLEM: Could not remove key.",
                "SOLUTION: Check for and remove listed registry key manually."))
        return;
    if (!namesRootKey(item.target) && !p_.undoKey(item.root, item.target)) return;
    // The registry layer removes the key with all its subkeys in one replacement of the file.
    if (namesRootKey(item.target)) {
        lastingProblem(item.rootname + item.target, "PROBLEM: Could not remove key.",
                       "SOLUTION: Check for and remove listed registry key manually.");
        return;
    }
    registryDone(registry.deleteKey(item.root, item.target), item.root, item.rootname + item.target,
                 "PROBLEM: Could not remove key.",
                 "SOLUTION: Check for and remove listed registry key manually.");
}

void EntryCleaner::localRename(const tcleanrec& item) {
    p_.WriteLog("CLEAN: Cleaning ID = 5, Local Rename");
    if (platform::isFileEntry(p_.prefix(), item.target) &&
        (leftToWine(item.target) || leftToWine(item.param)))
        return;
    platform::clearFileAttributes(p_.prefix(), item.target);
    if (!platform::isFileEntry(p_.prefix(), item.target)) return;
    // The move never replaces a file: a name that is taken stays so on every try.
    if (platform::nameTaken(p_.prefix(), item.param)) {
        lastingProblem(item.target + " to " + item.param, "PROBLEM: Could not rename file.",
                       "SOLUTION: Check for and rename listed file.");
        return;
    }
    if (!p_.undoMove(item.target, item.param)) return;
    if (!platform::moveFile(p_.prefix(), item.target, item.param)) {
        problem(item.target + " to " + item.param, "PROBLEM: Could not rename file.",
                "SOLUTION: Check for and rename listed file.");
    }
}

void EntryCleaner::localDefault(const tcleanrec& item) {
    p_.WriteLog("CLEAN: Cleaning ID = 6, Local Registry Add Value");
    if (item.target.empty()) return;
    const auto value = platform::RegValue::text("", item.target);
    if (refused(item.root, item.param, false, valueItem(item), "PROBLEM: Could not set value.",
                "SOLUTION: Check for and change the listed registry entry manually."))
        return;
    if (!p_.undoValue(item.root, item.param, "", value)) return;
    const RegStatus status = p_.registry().setValue(item.root, item.param, value, false);
    // The value is set only on a key that is there: a key that is gone stays gone.
    if (status == RegStatus::NotFound) {
        lastingProblem(valueItem(item), "PROBLEM: Could not set value.",
                       "SOLUTION: Check for and change the listed registry entry manually.");
        return;
    }
    registryDone(status, item.root, valueItem(item), "PROBLEM: Could not set value.",
                 "SOLUTION: Check for and change the listed registry entry manually.");
}

void EntryCleaner::remote(const tcleanrec& item) {
    constexpr const char* kRemoteRegistry = "PROBLEM: Cannot fix remote registries.";
    switch (item.id) {
        case 1:
            p_.WriteLog("CLEAN: Cleaning ID = 1, Remote File");
            if (!leftToWine(item.target) && !p_.removefile(item.target) && !p_.changeRefused()) {
                problem(item.target, "PROBLEM: Could not remove remote file.",
                        "SOLUTION: Remove the file manually on the remote computer.");
            }
            p_.WriteLog("CLEAN: Cleaning ID = 1, Finished");
            break;
        case 2:
            p_.WriteLog("CLEAN: Cleaning ID = 2, Remote Registry - Aborted");
            problem(valueItem(item), kRemoteRegistry,
                    "SOLUTION: Check for and remove listed registry entry manually on the remote "
                    "machine.");
            break;
        case 3:
            p_.WriteLog("CLEAN: Cleaning ID = 3, Remote Registry - Aborted");
            problem(item.rootname + item.target, kRemoteRegistry,
                    "SOLUTION: Check for and remove listed registry entry manually on the remote "
                    "machine.");
            break;
        case 6:
            p_.WriteLog("CLEAN: Cleaning ID = 6, Remote Registry - Aborted");
            problem(valueItem(item), kRemoteRegistry,
                    "SOLUTION: Check for and change the listed registry entry manually on the "
                    "remote machine.");
            break;
        default:
            break;
    }
}

}  // namespace

void Cleaner::carryOut(const tcleanlistrec& entry, size_t item) {
    currentEntry_ = entry.name;
    recordProblems_ = 0;
    EntryCleaner cleaner(*this, entry);
    if (entry.remote) {
        cleaner.remote(entry.cleaners[item]);
    } else {
        cleaner.local(entry.cleaners[item]);
    }
    stepCarriedOut(entry.name, item, entry.remote, cleaner.problems() + recordProblems_);
}

void Cleaner::cleantrojan(const std::string& name) {
    const int e = findcleanentry(name);
    // Only the scan dialog cleans, and each of its lines has an entry.
    if (e < 0 || !observer_.canClean()) return;
    if (!inRun_) {
        if (beginRun({name})) cleantrojan(name);
        endRun();
        return;
    }
    tcleanlistrec& entry = cleanlist.entry[e];
    WriteLog("Cleaning " + name);
    if (entry.cleaned) {
        observer_.information("This trojan has already been cleaned.");
        return;
    }
    // A Windows installation that must not change is scanned only: say why, once per trojan.
    if (const platform::OfflineWindows* offline = prefix().offline();
        offline && !offline->readOnlyReason.empty()) {
        WriteLog("CLEAN: Not cleaning " + name + ": " + offline->readOnlyReason + ".");
        observer_.problem({name, "C:\\", "PROBLEM: Not cleaned: " + offline->readOnlyReason + ".",
                           offline->readOnlySolution});
        return;
    }
    entry.cleaned = true;
    WriteLog("CLEAN: Cleaning " + name);
    observer_.currentItem(name);
    observer_.progressRange(entry.count());
    for (size_t item = 0; item < entry.cleaners.size(); ++item) {
        carryOut(entry, item);
        observer_.progressStep();
    }
    observer_.currentItem("Clean completed");
}

bool Cleaner::removefile(const std::string& path) {
    // A file that is gone already (removed by an earlier instruction for the same file) has
    // nothing left to remove or back up.
    if (platform::nameFree(prefix(), path)) return true;
    if (!platform::clearFileAttributes(prefix(), path)) return false;
    if (backupInRun()) {
        if (!undoMove(path, path + ".vr3")) {
            changeRefused_ = true;
            return false;
        }
        return platform::moveFile(prefix(), path, path + ".vr3");
    }
    // With a record open the file is moved into it: that is its removal.
    if (undo_) return undoRemoveFile(path) == UndoRecord::Outcome::Done;
    return platform::deleteFile(prefix(), path);
}

}  // namespace velmora
