// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text files as lists of lines: the way the profile and batch files of Windows are read, and
// the LF-ended lines of the files Velmora and Linux write.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

// Splits a text into lines at CR LF, a lone CR or a lone LF; a last line without an ending
// counts as a line.
std::vector<std::string> splitLines(const std::string& text);

// Every line followed by CR LF.
std::string joinLines(const std::vector<std::string>& lines);

// How a text is cut into lines at LF. A lone CR ends no line; no line follows a final LF.
struct LfCut {
    bool dropCr = false;     // a CR that ends a line is not part of it (CR LF endings)
    bool wholeOnly = false;  // a last line without its LF, one cut short, is left out
};

// A line by its place in the text: its characters run from `begin` to `end` (without its
// ending), and the next line starts at `next`.
struct LineSpan {
    size_t begin = 0;
    size_t end = 0;
    size_t next = 0;
};

// The lines of `text` cut at LF, as places in it, for a caller that edits the text.
std::vector<LineSpan> lineSpansAtLf(std::string_view text, LfCut cut = {});

// The lines of `text` cut at LF, as views into it.
std::vector<std::string_view> linesAtLf(std::string_view text, LfCut cut = {});
std::vector<std::u16string_view> linesAtLf(std::u16string_view text, LfCut cut = {});

}  // namespace velmora::platform
