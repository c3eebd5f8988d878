// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/cleanerguard.h"

#include <vector>

#include "platform/limits.h"

namespace velmora {

namespace {

std::string foldAZ(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The components of a backslash path, empty ones dropped, folded.
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('\\', at);
        if (end == std::string_view::npos) end = path.size();
        if (end > at) parts.push_back(foldAZ(path.substr(at, end - at)));
        at = end + 1;
    }
    return parts;
}

// The key below the root of the file that holds it ("Software\Classes\x" for "HKCR\x"), as
// components; nullopt when the text names no root the cleaner knows.
std::optional<std::vector<std::string>> keyBelowFileRoot(const std::string& path) {
    const std::string head = path.substr(0, 4);
    std::string base;
    if (head == "HKCR") {
        base = "Software\\Classes\\";
    } else if (head == "HKCC") {
        base = "System\\CurrentControlSet\\Hardware Profiles\\Current\\";
    } else if (head != "HKLM" && head != "HKCU") {
        return std::nullopt;
    }
    return components(base + path.substr(4));
}

// `key` is one of the protected keys or an ancestor of one.
bool coversProtectedKey(const std::vector<std::string>& key) {
    for (std::string_view text : limits::kProtectedRegistryKeys) {
        const std::vector<std::string> guarded = components(text);
        if (key.size() > guarded.size()) continue;
        bool prefix = true;
        for (size_t i = 0; i < key.size() && prefix; ++i) prefix = key[i] == guarded[i];
        if (prefix) return true;
    }
    return false;
}

std::optional<std::string> refuseKeyRemoval(const std::string& target) {
    const auto key = keyBelowFileRoot(target);
    if (!key) return std::nullopt;  // not a registry path: the clean reports it when it fails
    if (key->empty()) return "it removes a whole registry root";
    if (key->size() == 1) return "it removes a top-level key of a registry root";
    if (coversProtectedKey(*key)) return "it removes a registry key that Windows needs";
    return std::nullopt;
}

// A drive, a folder ("...\"), the Windows or system folder itself: anything but a file.
bool namesFolder(const std::string& target, const std::string& sysdir, const std::string& windir) {
    if (target.empty() || target.back() == '\\' || target.back() == '/') return true;
    if (target.size() == 2 && target[1] == ':') return true;
    const size_t cut = target.find_last_of('\\');
    const std::string last = cut == std::string::npos ? target : target.substr(cut + 1);
    if (last == "." || last == "..") return true;
    const std::string folded = foldAZ(target) + "\\";
    return folded == foldAZ(sysdir) || folded == foldAZ(windir);
}

}  // namespace

std::optional<std::string> refuseCleaner(const tcleanrec& item, const std::string& sysdir,
                                         const std::string& windir) {
    switch (item.id) {
        case 1:
        case 5:
            if (namesFolder(item.target, sysdir, windir))
                return "its target names a folder or a drive, not a file";
            return std::nullopt;
        case 2:
        case 4:
            if (item.target.find_first_not_of(" \t") == std::string::npos)
                return "its empty target would match every value";
            return std::nullopt;
        case 3:
            return refuseKeyRemoval(item.target);
        default:
            return std::nullopt;
    }
}

}  // namespace velmora
