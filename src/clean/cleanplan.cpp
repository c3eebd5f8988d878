// SPDX-License-Identifier: GPL-3.0-or-later
// The dry run: what a clean of an entry would change, worked out from the prefix as it is,
// changing nothing. It follows the clean's own steps (clean/cleanactions.cpp,
// clean/startupfiles.cpp).

#include <algorithm>
#include <filesystem>

#include "clean/cleaner.h"
#include "clean/cleantext.h"
#include "clean/wineroute.h"
#include "environment/inifile.h"
#include "environment/linksafe.h"
#include "environment/paths.h"
#include "log/logtext.h"
#include "platform/atomicfile.h"
#include "platform/files.h"
#include "platform/ownership.h"
#include "platform/textlines.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAbsent = "\n";

// The mark of a change that the clean will try and that is known to fail.
std::string willFail(const std::string& reason) {
    return reason.empty() ? std::string() : " (will fail: " + reason + ")";
}

}  // namespace

std::vector<std::string> Cleaner::plannedChanges(const tcleanlistrec& entry) {
    // Read as the clean would read: while a Wine server runs, through Wine, whose files may
    // not hold its latest changes yet. A batch that changes nothing writes nothing.
    const bool batch = !registry().inBatch();
    if (batch) registry().beginBatch();
    std::vector<std::string> out = plannedInBatch(entry);
    if (batch) registry().commitBatch();
    return out;
}

std::vector<std::string> Cleaner::plannedInBatch(const tcleanlistrec& entry) {
    std::vector<std::string> out;
    platform::Registry& reg = registry();
    // Which way the registry changes go: into the files, or through the running Wine.
    const std::string route = wineRouteNote(reg.changeRoute());
    for (const tcleanrec& item : entry.cleaners) {
        if (entry.remote) {
            if (item.id == 1 && platform::nameTaken(prefix(), item.target)) {
                out.push_back("Remove file " + item.target);
            } else if (item.id == 2 || item.id == 3 || item.id == 6) {
                out.push_back("Report (remote registry, not changed): " +
                              CleanJournal::describe(item, true));
            }
            continue;
        }
        switch (item.id) {
            case 1: {
                if (platform::nameTaken(prefix(), item.target)) {
                    out.push_back(backupInRun()
                                      ? "Rename " + item.target + " to " + item.target + ".vr3"
                                      : "Remove file " + item.target);
                }
                const std::string name = fileNameOf(item.target);
                std::vector<std::string> leftAlone;
                for (const auto& [file, section, key] :
                     {std::tuple{"win.ini", "windows", "run"},
                      std::tuple{"win.ini", "windows", "load"},
                      std::tuple{"system.ini", "boot", "drivers"},
                      std::tuple{"system.ini", "boot", "shell"}}) {
                    const auto named = platform::hostPath(prefix(), windir + file);
                    // The files the clean leaves as they are (a UTF-16 file, a link out of
                    // the prefix) have nothing to list.
                    const auto host =
                        named ? platform::updatableTarget(*named, prefix().root()) : std::nullopt;
                    const bool utf16 = host && platform::hasUtf16Mark(*host);
                    if (!host || utf16) {
                        // The clean reports such a file once for each entry it strips.
                        std::error_code ec;
                        if (named && fs::exists(fs::symlink_status(*named, ec)) &&
                            std::find(leftAlone.begin(), leftAlone.end(), file) ==
                                leftAlone.end()) {
                            leftAlone.push_back(file);
                            out.push_back(
                                "Strip " + name + " from " + windir + file +
                                willFail(utf16 ? "it is a UTF-16 file"
                                               : "it is a link out of the prefix or to another "
                                                 "user's file"));
                        }
                        continue;
                    }
                    std::string value =
                        platform::getProfileString(*host, section, key, kAbsent, std::string::npos);
                    if (value == kAbsent) continue;
                    for (const std::string& text : {item.target, name}) {
                        const size_t at = text.empty() ? std::string::npos : value.find(text);
                        if (at == std::string::npos) continue;
                        out.push_back("Remove \"" + text + "\" from " + windir + file + " [" +
                                      section + "] " + key + "=");
                        value.erase(at, text.size());
                    }
                }
                for (const std::string& file :
                     {std::string("c:\\config.sys"), std::string("c:\\autoexec.bat"),
                      windir + "winstart.bat"}) {
                    const auto host = platform::hostPath(prefix(), file);
                    const auto text = host ? platform::readWholeFile(*host) : std::nullopt;
                    if (!text || name.empty()) continue;
                    for (const std::string& line : platform::splitLines(*text)) {
                        if (line.find(name) != std::string::npos) {
                            out.push_back("Remove the line \"" + line + "\" from " + file);
                        }
                    }
                }
                break;
            }
            case 2: {
                const std::string file = lowerAZ(item.target);
                if (file.empty() || !reg.keyExists(item.root, item.param)) break;
                for (const std::string& name : reg.valueNames(item.root, item.param)) {
                    const auto value = reg.readValue(item.root, item.param, name);
                    if (!value ||
                        (value->type != platform::kRegSz && value->type != platform::kRegExpandSz))
                        continue;
                    if (lowerAZ(value->asText()).find(file) == std::string::npos) continue;
                    out.push_back("Delete value " + item.rootname + item.param + "\\" + name +
                                  " = \"" + value->asText() + "\"" +
                                  willFail(reg.refusedChange(item.root, item.param, false)) +
                                  route);
                    break;  // the clean deletes the first value that names the file
                }
                break;
            }
            case 3:
                if (reg.keyExists(item.root, item.target)) {
                    out.push_back(
                        "Delete key " + item.rootname + item.target + " with its subkeys" +
                        willFail(reg.refusedChange(item.root, item.target, true)) + route);
                }
                break;
            case 5:
                if (platform::isFileEntry(prefix(), item.target)) {
                    out.push_back("Rename " + item.target + " to " + item.param +
                                  willFail(platform::nameTaken(prefix(), item.param)
                                               ? item.param + " exists already"
                                               : ""));
                }
                break;
            case 6:
                if (!item.target.empty()) {
                    std::string reason = reg.refusedChange(item.root, item.param, false);
                    if (!reg.keyExists(item.root, item.param)) reason = "the key is not there";
                    out.push_back("Set the default value of " + item.rootname + item.param +
                                  " to \"" + item.target + "\"" + willFail(reason) + route);
                }
                break;
            default:
                break;
        }
    }
    // Names and data are others' choice: a control character in them must show, not act.
    for (std::string& line : out) line = escapeControls(line);
    return out;
}

std::string Cleaner::dryRunText() {
    std::string text = "Dry run: a clean would make these changes (nothing was changed):";
    // One batch for all entries: Wine is asked once which way the changes go.
    const bool batch = !registry().inBatch();
    if (batch) registry().beginBatch();
    for (const tcleanlistrec& entry : cleanlist.entry) {
        text += "\n" + escapeControls(entry.name);
        const std::vector<std::string> changes = plannedInBatch(entry);
        if (changes.empty()) text += "\n  (nothing to change)";
        for (const std::string& line : changes) text += "\n  " + line;
    }
    if (batch) registry().commitBatch();
    return text;
}

}  // namespace velmora
