// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Log and report lines hold names that others chose: a control character in a file name
// must not split a line or forge another one.

#include <string>
#include <string_view>

namespace velmora {

// `text` with every control character (below 0x20, and 0x7F) written as "\x" and two
// lower-case hexadecimal digits: a line break in a name becomes "\x0a". Every other byte is
// kept, so that Windows paths read as they are.
std::string escapeControls(std::string_view text);

}  // namespace velmora
