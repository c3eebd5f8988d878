// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up files and removal at restart: what keeps a removed trojan from starting again.

#include <string>
#include <vector>

#include "clean/cleaner.h"
#include "components/systeminfo.h"
#include "environment/inifile.h"
#include "environment/linksafe.h"
#include "environment/paths.h"
#include "environment/windowsfiles.h"
#include "platform/atomicfile.h"
#include "platform/files.h"
#include "platform/ownership.h"
#include "platform/textlines.h"
#include "registry/restartremoval.h"

namespace velmora {

namespace {

// What the profile functions give for a missing key: no value can hold a line break.
constexpr const char* kAbsent = "\n";

// Short names are the names unchanged here; that holds for the device name too.
constexpr const char* kNulDevice = "nul";

// The file without every line that holds name, every other line in its place, each ended
// by CR LF. An empty name names no line.
std::string withoutLinesNaming(const std::string& text, const std::string& name) {
    std::string out;
    for (const std::string& line : platform::splitLines(text)) {
        if (!name.empty() && line.find(name) != std::string::npos) continue;
        out += line + "\r\n";
    }
    return out;
}

// Whether some line of the text names `name`.
bool namesInSomeLine(const std::string& text, const std::string& name) {
    if (name.empty()) return false;
    for (const std::string& line : platform::splitLines(text)) {
        if (line.find(name) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// The file to read and write for the INI file `file`: nullopt, with a line in the session
// log, when it must be left as it is. A UTF-16 file would be read as 8-bit text and get
// 8-bit lines added; a link is followed only to a file of the prefix's owner inside it.
std::optional<std::filesystem::path> Cleaner::iniFileToChange(const std::filesystem::path& host,
                                                              const std::string& file) {
    const auto target = platform::updatableTarget(host, prefix().root());
    if (!target) {
        WriteLog(file +
                 " is a symbolic link that leads out of the prefix or to another "
                 "user's file: it was left unchanged.");
        return std::nullopt;
    }
    if (platform::hasUtf16Mark(*target)) {
        WriteLog(file + " is a UTF-16 file: it was left unchanged.");
        return std::nullopt;
    }
    return target;
}

bool Cleaner::stripinivalue(const std::string& file, const std::string& section,
                            const std::string& key, const std::string& text) {
    const platform::FileLock lock(prefix().textFilesLock());
    platform::clearFileAttributes(prefix(), file);
    const auto named = platform::hostPath(prefix(), file);
    if (!named) return false;
    const auto host = iniFileToChange(*named, file);
    if (!host) return false;
    // The whole value: cutting it to a fixed buffer and writing it back would lose its end.
    std::string value = platform::getProfileString(*host, section, key, kAbsent, std::string::npos);
    // A key that is absent stays absent; one that names nothing to strip is left as it is
    // (written back unchanged it would only lose the quotes that reading took off).
    if (value == kAbsent) return true;
    const size_t at = text.empty() ? std::string::npos : value.find(text);
    if (at == std::string::npos) return true;
    value.erase(at, text.size());
    const auto before = platform::readWholeFile(*host);
    const auto after =
        before ? platform::profileWithValue(*before, section, key, value) : std::nullopt;
    if (!after || !undoText(*host, *after)) return false;
    return platform::writeFileAtomically(*host, *after);
}

bool Cleaner::stripstartuplines(const std::string& name) {
    const platform::FileLock lock(prefix().textFilesLock());
    // The fixed drive letter C: whatever the boot drive, as the system names these files.
    for (const std::string& file : {std::string("c:\\config.sys"), std::string("c:\\autoexec.bat"),
                                    windir + "winstart.bat"}) {
        if (!platform::fileExists(prefix(), file)) continue;
        platform::clearFileAttributes(prefix(), file);
        const auto host = platform::hostPath(prefix(), file);
        const auto text = host ? platform::readWholeFile(*host) : std::nullopt;
        if (!text) return false;
        // A file no line of which names the file stays as it is, line ends and all.
        if (!namesInSomeLine(*text, name)) continue;
        const std::string after = withoutLinesNaming(*text, name);
        if (!undoText(*host, after) || !platform::writeFileAtomically(*host, after)) return false;
    }
    return true;
}

void Cleaner::deleteatreboot(const std::string& path) {
    bool scheduled = false;
    switch (SystemInfo->OSPlatformID()) {
        case 1: {
            const platform::FileLock lock(prefix().textFilesLock());
            // Placed under [rename], the only section that 95/98/ME and Wine act on.
            const auto wininit = platform::hostPath(prefix(), windir + "wininit.ini");
            std::error_code ec;
            const auto text = wininit ? platform::readWholeFile(*wininit) : std::nullopt;
            // A file that is there but cannot be read is never replaced.
            const bool missing = wininit && !text && !std::filesystem::exists(*wininit, ec) && !ec;
            const auto after =
                text || missing ? platform::withWininitRename(text.value_or(""), kNulDevice, path)
                                : std::nullopt;
            scheduled = after && undoText(*wininit, *after) &&
                        platform::writeFileAtomically(*wininit, *after);
            break;
        }
        case 2: {
            constexpr const char* kSessionManager =
                "System\\CurrentControlSet\\Control\\Session Manager";
            constexpr const char* kPending = "PendingFileRenameOperations";
            const auto after = platform::withPendingDelete(
                registry().readValue(platform::RegRoot::LocalMachine, kSessionManager, kPending),
                path);
            scheduled =
                after &&
                undoValue(platform::RegRoot::LocalMachine, kSessionManager, kPending, after) &&
                platform::addPendingDelete(registry(), path) == platform::RegStatus::Ok;
            break;
        }
        default:
            return;
    }
    if (scheduled) undoRestart(path);
    // The problem block that follows advises a restart; say when the restart will not help.
    if (!scheduled) WriteLog("Could not schedule " + path + " for removal at restart");
}

}  // namespace velmora
