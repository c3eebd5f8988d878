// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text helpers the clean steps and the dry run share, so both read a cleaner's target alike.

#include <string>

namespace velmora {

// The last component of a Windows path (after the last "\" or ":").
inline std::string fileNameOf(const std::string& path) {
    const size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A to Z in lower case; other bytes as they are, whatever the locale.
inline std::string lowerAZ(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace velmora
