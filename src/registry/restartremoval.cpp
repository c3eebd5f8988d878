// SPDX-License-Identifier: GPL-3.0-or-later
#include "registry/restartremoval.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/atomicfile.h"
#include "platform/textlines.h"

namespace velmora::platform {

namespace {

constexpr const char* kSessionManager = "System\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* kPendingValue = "PendingFileRenameOperations";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A line that starts with '[' and holds a ']' anywhere ends the section before it; "[x" alone does
// not.
bool isSectionHeader(std::string_view content) {
    return content.starts_with('[') && content.find(']') != std::string_view::npos;
}

bool isRenameHeader(std::string_view content) {
    if (!isSectionHeader(content)) return false;
    // The name runs from after '[' to the first ']', trimmed, and is compared ignoring ASCII case:
    // "[ Rename ]" matches, "[renames]" does not.
    const std::string_view name = trim(content.substr(1, content.find(']') - 1));
    static constexpr std::string_view kRename = "rename";
    if (name.size() != kRename.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = (name[i] >= 'A' && name[i] <= 'Z') ? char(name[i] - 'A' + 'a') : name[i];
        if (c != kRename[i]) return false;
    }
    return true;
}

// Where the new entry goes: after the last line of the first [rename] section that is not
// blank; npos when there is no such section.
size_t renameInsertPoint(std::string_view text, const std::vector<LineSpan>& lines, bool& unended) {
    // lines.size() marks "no header yet", and the loop stops at the first [rename] found.
    size_t header = lines.size();
    for (size_t i = 0; i < lines.size() && header == lines.size(); ++i) {
        if (isRenameHeader(trim(text.substr(lines[i].begin, lines[i].end - lines[i].begin))))
            header = i;
    }
    if (header == lines.size()) return std::string_view::npos;
    // Starting at the header, an empty section gets its entry right below the header line, and
    // blank lines after the last entry stay below the new one.
    size_t last = header;
    for (size_t i = header + 1; i < lines.size(); ++i) {
        const std::string_view content =
            trim(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
        if (isSectionHeader(content)) break;
        if (!content.empty()) last = i;
    }
    // When next equals end, no line break follows the last line's text, so the caller adds one
    // before the entry.
    unended = lines[last].next == lines[last].end;
    return lines[last].next;
}

}  // namespace

std::optional<std::string> withWininitRename(std::string_view original, std::string_view device,
                                             std::string_view winPath) {
    const std::string entry = std::string(device) + "=" + std::string(winPath);
    // The set is built with length 3 so that NUL is in it too; a CR, LF or NUL in either part
    // would split or cut the line.
    if (entry.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        return std::nullopt;
    std::string text(original);
    bool unended = false;
    const size_t at = renameInsertPoint(text, lineSpansAtLf(text, {.dropCr = true}), unended);
    if (at == std::string::npos) {
        // Without a break here the new header would join the last line; an empty text becomes just
        // the section.
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        text += "[rename]\r\n" + entry + "\r\n";
    } else {
        // The entry goes at the start of the line after the last entry: in
        // "[rename]\r\nA=B\r\n\r\n[x]" it lands between "A=B\r\n" and the blank line.
        text.insert(at, (unended ? "\r\n" : "") + entry + "\r\n");
    }
    return text;
}

bool addWininitRename(const std::filesystem::path& wininit, std::string_view device,
                      std::string_view winPath) {
    std::string text;
    if (auto old = readWholeFile(wininit)) {
        text = std::move(*old);
    } else {
        struct stat st {};
        // There but unreadable: never replaced by a file without its lines.
        if (::lstat(wininit.c_str(), &st) == 0 || errno != ENOENT) return false;
    }
    const auto changed = withWininitRename(text, device, winPath);
    // A nullopt from withWininitRename leaves the file untouched.
    return changed && writeFileAtomically(wininit, *changed);
}

RegStatus addPendingDelete(Registry& registry, std::string_view winPath) {
    // Refused before the registry is touched.
    if (winPath.empty() || winPath.find('\0') != std::string_view::npos) return RegStatus::IoError;
    // The file, then the empty new name that means: delete.
    return registry.appendMultiString(RegRoot::LocalMachine, kSessionManager, kPendingValue,
                                      {"\\??\\" + std::string(winPath), ""});
}

std::optional<RegValue> withPendingDelete(const std::optional<RegValue>& now,
                                          std::string_view winPath) {
    // The same append on a copy of the value alone.
    RegistryFile scratch = RegistryFile::newFile("REGISTRY\\Machine");
    // With no value yet, appendMultiString makes it; a value that cannot be stored here gives
    // nullopt.
    if (now && !scratch.setValue(kSessionManager, *now, true, 0)) return std::nullopt;
    if (!scratch.appendMultiString(kSessionManager, kPendingValue,
                                   {"\\??\\" + std::string(winPath), ""}, 0))
        return std::nullopt;
    // The appended value read back, with the earlier elements as they were stored.
    return scratch.value(kSessionManager, kPendingValue);
}

}  // namespace velmora::platform
