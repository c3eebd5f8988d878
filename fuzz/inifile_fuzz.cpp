// SPDX-License-Identifier: GPL-3.0-or-later
// INI reader and writer. The input is a section, a key and a value on its first three lines
// and the file's text after them. Whatever the file holds, a value that was written reads
// back as written (without its outer blanks and one pair of quotes, as the reader drops
// them), writing it again changes nothing, and removing takes the key out one line at a time.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "environment/inifile.h"

using velmora::platform::getProfileString;
using velmora::platform::writeProfileString;

namespace {

const std::filesystem::path& workFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "inifuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string_view nextLine(std::string_view& rest) {
    size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    return line;
}

// The value as the reader gives it back.
std::string asRead(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string section(nextLine(rest));
    const std::string key(nextLine(rest));
    const std::string value(nextLine(rest));
    const std::filesystem::path file = workFolder() / "fuzz.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
    }
    const std::string none = "\x01none";
    getProfileString(file, section, key, none, 16);
    if (!writeProfileString(file, section, key, value)) return 0;
    if (getProfileString(file, section, key, none, 1 << 20) != asRead(value)) std::abort();
    const std::string once = readAll(file);
    if (!writeProfileString(file, section, key, value) || readAll(file) != once) std::abort();
    // Each removal takes one line: the key goes within as many removals as the file had lines.
    size_t lines = 1;
    for (char c : once) lines += c == '\n';
    while (getProfileString(file, section, key, none, 1 << 20) != none) {
        if (lines-- == 0 || !writeProfileString(file, section, key, std::nullopt)) std::abort();
    }
    return 0;
}
