// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// INI files with the behaviour of GetPrivateProfileString and WritePrivateProfileString.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform {

// The value of key in section (both ignoring case), or `fallback` when the file, the section
// or the key is missing. Leading and trailing blanks of the value are dropped and one pair of
// enclosing quotes is removed, as the profile functions do. Cut to bufferSize - 1 characters.
std::string getProfileString(const std::filesystem::path& file, std::string_view section,
                             std::string_view key, std::string_view fallback,
                             size_t bufferSize = 1024);

// Writes key=value into section: a missing key is added at the end of its section, a missing
// section at the end of the file, a missing file is created (not a missing folder). Every
// other byte of the file stays as it was; new lines end with CR LF. A nullopt value removes
// the key. Written through a new file and a rename. False on failure.
bool writeProfileString(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, const std::optional<std::string>& value);

// The text of an INI file after writeProfileString: nullopt when the names or the value are
// refused. An empty text stands for a missing file.
std::optional<std::string> profileWithValue(std::string_view text, std::string_view section,
                                            std::string_view key,
                                            const std::optional<std::string>& value);

// The file begins with a UTF-16 byte-order mark (FF FE or FE FF).
bool hasUtf16Mark(const std::filesystem::path& file);

}  // namespace velmora::platform
