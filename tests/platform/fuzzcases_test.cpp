// Inputs that once broke a parser of the platform layer, kept as files under data/ and named
// after their defect: each is read the way its fuzz target reads it and must now hold.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mountinfo.h"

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
