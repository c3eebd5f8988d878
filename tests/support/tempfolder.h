// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh folder of the host's temporary folder, removed with everything in it at the end.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace velmora::test {

class TempFolder {
  public:
    explicit TempFolder(const std::string& prefix = "velmora-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
        // Without its folder a test would write to whatever path it was left with.
        if (!::mkdtemp(pattern.data())) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Names in the folder other than `except`.
    std::vector<std::string> names(const std::string& except = {}) const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            std::string name = entry.path().filename().string();
            if (name != except) out.push_back(name);
        }
        return out;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace velmora::test
