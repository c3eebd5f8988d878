// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/recentenvironments.h"

#include <sstream>

#include "desktop/sessionstart.h"
#include "platform/atomicfile.h"
#include "platform/textlines.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Reads and writes the recent-environment list as tab-separated lines, one entry per line.
// loadRecentEnvironments splits each line with fieldsOf and keeps only well-formed entries with
// absolute paths. rememberEnvironment loads that list, puts the opened entry on top and rewrites
// the whole file at once. storable guards the write, since a tab or line break inside a field
// would split it into other fields or lines. getline drops a final empty field, so fieldsOf adds
// it back: "prefix\t" gives two fields, the second one empty.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

bool storable(const std::string& text) {
    return text.find_first_of("\t\n\r") == std::string::npos;
}

}  // namespace

fs::path recentEnvironmentsFile() {
    return desktop::configHome() / "velmora" / "recent-environments";
}

std::vector<RecentEnvironment> loadRecentEnvironments(const fs::path& file) {
    std::vector<RecentEnvironment> list;
    const auto text = platform::readWholeFile(file);
    if (!text) return list;
    for (const std::string_view line : platform::linesAtLf(*text)) {
        // The limit counts only kept entries, so unreadable lines do not use up the five places.
        if (list.size() >= kMaxRecentEnvironments) break;
        const std::vector<std::string> f = fieldsOf(std::string(line));
        RecentEnvironment entry;
        if (f.size() == 2 && f[0] == "prefix" && fs::path(f[1]).is_absolute()) {
            entry.prefix = f[1];
        } else if (f.size() == 4 && f[0] == "windows" && fs::path(f[1]).is_absolute() &&
                   fs::path(f[3]).is_absolute()) {
            entry.windows = f[1];
            entry.user = f[2];
            entry.prefix = f[3];
        } else {
            continue;
        }
        list.push_back(std::move(entry));
    }
    return list;
}

bool rememberEnvironment(const fs::path& file, const RecentEnvironment& opened) {
    // An entry that cannot be stored, or whose prefix is relative, returns true without touching
    // the file.
    if (!storable(opened.prefix.string()) || !storable(opened.windows.string()) ||
        !storable(opened.user) || !opened.prefix.is_absolute())
        return true;
    std::vector<RecentEnvironment> list{opened};
    for (RecentEnvironment& entry : loadRecentEnvironments(file)) {
        if (list.size() >= kMaxRecentEnvironments) break;
        // An equal earlier entry is dropped, and with the opened one counted, at most four older
        // entries follow.
        if (!(entry == opened)) list.push_back(std::move(entry));
    }
    std::string text;
    for (const RecentEnvironment& entry : list) {
        text += entry.windows.empty() ? "prefix\t" + entry.prefix.string()
                                      : "windows\t" + entry.windows.string() + "\t" + entry.user +
                                            "\t" + entry.prefix.string();
        text += '\n';
    }
    std::error_code ec;
    // Its error is ignored; only the write's result is returned.
    fs::create_directories(file.parent_path(), ec);
    return platform::writeFileAtomically(file, text);
}

}  // namespace velmora
