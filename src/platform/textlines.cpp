// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/textlines.h"

namespace velmora::platform {

namespace {

template <class Char>
std::vector<LineSpan> spansAtLf(std::basic_string_view<Char> text, LfCut cut) {
    std::vector<LineSpan> lines;
    for (size_t pos = 0; pos < text.size();) {
        const size_t lf = text.find(Char('\n'), pos);
        if (lf == text.npos && cut.wholeOnly) break;
        LineSpan line{pos, lf == text.npos ? text.size() : lf, 0};
        line.next = lf == text.npos ? text.size() : lf + 1;
        // The check line.end > pos keeps an empty line from ending before it begins.
        if (cut.dropCr && line.end > pos && text[line.end - 1] == Char('\r')) --line.end;
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

template <class Char>
std::vector<std::basic_string_view<Char>> viewsAtLf(std::basic_string_view<Char> text, LfCut cut) {
    std::vector<std::basic_string_view<Char>> lines;
    for (const LineSpan& line : spansAtLf(text, cut))
        lines.push_back(text.substr(line.begin, line.end - line.begin));
    return lines;
}

}  // namespace

std::vector<LineSpan> lineSpansAtLf(std::string_view text, LfCut cut) {
    return spansAtLf(text, cut);
}

std::vector<std::string_view> linesAtLf(std::string_view text, LfCut cut) {
    return viewsAtLf(text, cut);
}

std::vector<std::u16string_view> linesAtLf(std::u16string_view text, LfCut cut) {
    return viewsAtLf(text, cut);
}

// For a CR directly followed by LF, i skips the LF, so the pair is one ending. For example,
// "a\r\rb" gives "a", "", "b", and "x\n" gives only "x". An empty text gives no lines.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
    // The last line gets CR LF as well, so the text always ends with a line ending when `lines` is
    // not empty.
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace velmora::platform
