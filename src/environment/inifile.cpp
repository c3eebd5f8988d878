// SPDX-License-Identifier: GPL-3.0-or-later
// Profile (INI) files, read and changed in place: a change rewrites one line or adds lines, and
// every other byte of the file stays as it was.

#include "environment/inifile.h"

#include <fcntl.h>

#include <system_error>
#include <vector>

#include "platform/atomicfile.h"
#include "platform/files.h"
#include "platform/textlines.h"

namespace velmora::platform {

namespace {

enum class LineKind { Other, Section, Entry };

struct IniLine : LineSpan {
    LineKind kind = LineKind::Other;
    std::string_view name{};  // section name or key, without surrounding blanks
    size_t valueAt = 0;       // Entry: where the value starts (after '=' and blanks), else `end`
    bool hasEquals = false;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

void classify(std::string_view text, IniLine& line) {
    std::string_view content = trim(text.substr(line.begin, line.end - line.begin));
    line.valueAt = line.end;
    if (content.empty() || content.front() == ';') return;
    if (content.front() == '[') {
        size_t close = content.rfind(']');
        if (close == std::string_view::npos) return;  // not a header: a line like any other
        line.kind = LineKind::Section;
        line.name = trim(content.substr(1, close - 1));
        return;
    }
    line.kind = LineKind::Entry;
    size_t eq = text.substr(line.begin, line.end - line.begin).find('=');
    line.hasEquals = eq != std::string_view::npos;
    if (!line.hasEquals) {
        line.name = content;
        return;
    }
    line.name = trim(text.substr(line.begin, eq));
    line.valueAt = line.begin + eq + 1;
    while (line.valueAt < line.end && isBlank(text[line.valueAt])) ++line.valueAt;
}

// Lines end with LF or CR LF; the last one may have no ending.
std::vector<IniLine> iniLines(std::string_view text) {
    std::vector<IniLine> lines;
    for (const LineSpan& span : lineSpansAtLf(text, {.dropCr = true})) {
        IniLine line{span};
        classify(text, line);
        lines.push_back(line);
    }
    return lines;
}

// Where a key sits: its line, and the first section of that name (either may be missing).
struct Lookup {
    std::optional<size_t> entry;
    std::optional<size_t> section;
};

Lookup find(const std::vector<IniLine>& lines, std::string_view section, std::string_view key) {
    Lookup found;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const IniLine& l = lines[i];
        if (l.kind == LineKind::Section) {
            inSection = equalNoCase(l.name, section);
            if (inSection && !found.section) found.section = i;
        } else if (inSection && l.kind == LineKind::Entry && equalNoCase(l.name, key)) {
            found.entry = i;
            return found;
        }
    }
    return found;
}

std::string_view valueOf(std::string_view text, const IniLine& line) {
    std::string_view v = trim(text.substr(line.valueAt, line.end - line.valueAt));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return v;
}

std::string cut(std::string_view s, size_t bufferSize) {
    if (bufferSize == 0) return {};
    return std::string(s.substr(0, bufferSize - 1));
}

// Inserts a new key line after the last non-blank line of the section that starts at `header`.
void addToSection(std::string& text, const std::vector<IniLine>& lines, size_t header,
                  std::string_view entry) {
    size_t last = header;
    for (size_t i = header + 1; i < lines.size() && lines[i].kind != LineKind::Section; ++i) {
        if (!trim(std::string_view(text).substr(lines[i].begin, lines[i].end - lines[i].begin))
                 .empty()) {
            last = i;
        }
    }
    std::string insert(entry);
    // A last line with no LF (a lone CR is no ending) would swallow the new one.
    if (lines[last].next == 0 || text[lines[last].next - 1] != '\n') insert = "\r\n" + insert;
    text.insert(lines[last].next, insert);
}

bool validName(std::string_view s, std::string_view forbidden) {
    return !s.empty() && s.find_first_of(forbidden) == std::string_view::npos;
}

}  // namespace

std::string getProfileString(const std::filesystem::path& file, std::string_view section,
                             std::string_view key, std::string_view fallback, size_t bufferSize) {
    // Names are compared without their outer blanks, as the lines give them and as written.
    section = trim(section);
    key = trim(key);
    auto text = readWholeFile(file);
    if (text) {
        auto lines = iniLines(*text);
        Lookup found = find(lines, section, key);
        if (found.entry) return cut(valueOf(*text, lines[*found.entry]), bufferSize);
    }
    // The default loses its trailing blanks, as the profile functions do.
    while (!fallback.empty() && isBlank(fallback.back())) fallback.remove_suffix(1);
    return cut(fallback, bufferSize);
}

std::optional<std::string> profileWithValue(std::string_view original, std::string_view section,
                                            std::string_view key,
                                            const std::optional<std::string>& value) {
    section = trim(section);
    key = trim(key);
    // Names and values that would break the line structure are refused rather than written.
    // A key starting with ';' or '[' would read back as a comment or a section header.
    if (!validName(section, "]\r\n") || !validName(key, "=\r\n") || key.front() == ';' ||
        key.front() == '[' || (value && value->find_first_of("\r\n") != std::string::npos)) {
        return std::nullopt;
    }
    std::string text(original);
    auto lines = iniLines(text);
    Lookup found = find(lines, section, key);
    if (found.entry) {
        const IniLine& l = lines[*found.entry];
        if (!value) {
            text.erase(l.begin, l.next - l.begin);
        } else {
            // A value that brings its own leading blanks takes the place of the old ones, or
            // every rewrite would add more.
            size_t from = l.valueAt;
            if (!value->empty() && isBlank(value->front())) {
                while (from > l.begin && isBlank(text[from - 1])) --from;
            }
            text.replace(from, l.end - from, (l.hasEquals ? "" : "=") + *value);
        }
    } else if (!value) {
        return text;
    } else if (found.section) {
        addToSection(text, lines, *found.section, std::string(key) + "=" + *value + "\r\n");
    } else {
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        text += "[" + std::string(section) + "]\r\n" + std::string(key) + "=" + *value + "\r\n";
    }
    return text;
}

bool writeProfileString(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, const std::optional<std::string>& value) {
    std::string before;
    if (auto old = readWholeFile(file)) {
        before = std::move(*old);
    } else {
        std::error_code ec;
        if (std::filesystem::exists(file, ec) || ec) return false;  // there but unreadable
    }
    const auto text = profileWithValue(before, section, key, value);
    if (!text) return false;
    if (*text == before && (!before.empty() || !value)) return true;
    return writeFileAtomically(file, *text);
}

bool hasUtf16Mark(const std::filesystem::path& file) {
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    unsigned char mark[2] = {};
    if (!fd.valid() || readFull(fd.get(), mark, 2) != 2) return false;
    return (mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF);
}

}  // namespace velmora::platform
