// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Log and report lines hold names that others chose: a control character in a file name
// must not split a line or forge another one.

#include <string>
#include <string_view>

namespace velmora {

// `text` with every control character written as "\x" and two lower-case hexadecimal digits
// for each of its bytes: the C0 ones (below 0x20, and 0x7F), the C1 ones in UTF-8 (U+0080 to
// U+009F, "\xc2\x9b"), and a byte of 0x80 to 0x9F that is no part of a UTF-8 sequence, which
// a terminal may take for a C1 control too. A line break in a name becomes "\x0a". Every other
// byte is kept, so that Windows paths read as they are.
std::string escapeControls(std::string_view text);

}  // namespace velmora
