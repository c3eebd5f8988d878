// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs that once broke a parser of the platform layer, kept as files under data/ and named
// after their defect: each is read the way its fuzz target reads it and must now hold.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "environment/inifile.h"
#include "platform/mountinfo.h"
#include "support/tempfolder.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

const fs::path kCases = fs::path(VELMORA_SOURCE_DIR) / "tests/platform/data";

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files of one parser's folder, with their contents.
std::vector<std::pair<std::string, std::string>> cases(const char* folder) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& entry : fs::directory_iterator(kCases / folder)) {
        out.emplace_back(entry.path().filename().string(), readBytes(entry.path()));
    }
    EXPECT_FALSE(out.empty()) << folder;
    return out;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        size_t lf = text.find('\n');
        out.push_back(text.substr(0, lf));
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    }
    return out;
}

// The next line of `text`, taken off it.
std::string nextLine(std::string_view& text) {
    size_t lf = text.find('\n');
    std::string line(text.substr(0, lf));
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    return line;
}

// Each case is a section, a key and a value on its first lines and the file after them. A
// value written is read back (less its outer blanks and one pair of quotes) and writing it
// again leaves the file as it is; a name that could not be read back is refused.
TEST(IniFileFuzzCases, WrittenValuesReadBackAndRewritingChangesNothing) {
    test::TempFolder dir;
    const fs::path file = dir.path() / "case.ini";
    for (const auto& [name, text] : cases("inifile")) {
        SCOPED_TRACE(name);
        std::string_view rest = text;
        const std::string section = nextLine(rest), key = nextLine(rest), value = nextLine(rest);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << rest;
        if (!writeProfileString(file, section, key, value)) {
            EXPECT_TRUE(key.starts_with(';') || key.starts_with('['));
            continue;
        }
        std::string_view expected = value;
        while (expected.starts_with(' ')) expected.remove_prefix(1);
        while (expected.ends_with(' ')) expected.remove_suffix(1);
        if (expected.size() >= 2 && expected.front() == '"' && expected.back() == '"') {
            expected = expected.substr(1, expected.size() - 2);
        }
        EXPECT_EQ(getProfileString(file, section, key, "(none)"), expected);
        const std::string once = readBytes(file);
        EXPECT_TRUE(writeProfileString(file, section, key, value));
        EXPECT_EQ(readBytes(file), once);
    }
}

TEST(MountTableFuzzCases, EveryMountPointReadIsAbsolute) {
    for (const auto& [name, text] : cases("mountinfo")) {
        SCOPED_TRACE(name);
        for (std::string_view line : lines(text)) {
            if (auto entry = parseMountLine(line)) {
                EXPECT_TRUE(entry->mountPoint.starts_with('/')) << entry->mountPoint;
            }
        }
    }
}

}  // namespace
}  // namespace velmora::platform
