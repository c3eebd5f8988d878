// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text files as lists of lines, the way the profile and batch files of Windows are read.

#include <string>
#include <vector>

namespace velmora::platform {

// Splits a text into lines at CR LF, a lone CR or a lone LF; a last line without an ending
// counts as a line.
std::vector<std::string> splitLines(const std::string& text);

// Every line followed by CR LF.
std::string joinLines(const std::vector<std::string>& lines);

}  // namespace velmora::platform
