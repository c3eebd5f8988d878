// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Windows environment in a temporary folder for tests: a fresh prefix with drives c: and
// z:, helpers to map more drives, write and read files by Windows path, and set registry
// values. Everything is removed again when the object goes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "environment/prefix.h"
#include "registry/registry.h"

namespace velmora::test {

class TestPrefix {
  public:
    TestPrefix();
    ~TestPrefix();
    TestPrefix(const TestPrefix&) = delete;
    TestPrefix& operator=(const TestPrefix&) = delete;

    const platform::Prefix& prefix() const { return prefix_; }
    std::filesystem::path root() const { return prefix_.root(); }
    // The temporary folder holding the prefix and the folders of mapped drives.
    const std::filesystem::path& base() const { return base_; }

    // Maps dosdevices/<letter>: to a new empty folder (replacing an existing mapping) and
    // returns that folder.
    std::filesystem::path mapDrive(char letter);
    void mapDriveTo(char letter, const std::filesystem::path& target);
    void unmapDrive(char letter);
    // A new empty folder inside the temporary folder, not reached by any drive but z:.
    std::filesystem::path makeFolder(std::string_view hint = "folder");

    // The host path of a Windows path; throws when it has none.
    std::filesystem::path host(std::string_view winPath) const;
    // Writes a file by Windows path, creating its folders; returns its host path.
    std::filesystem::path writeFile(std::string_view winPath, std::string_view content);
    std::string readFile(std::string_view winPath) const;
    bool exists(std::string_view winPath) const;
    // Writes an INI file; lines ended by a lone LF get CR LF, as Windows writes them.
    std::filesystem::path writeIni(std::string_view winPath, std::string_view content);

    void setRegistryValue(platform::RegRoot root, std::string_view key,
                          const platform::RegValue& value);
    void setRegistryString(platform::RegRoot root, std::string_view key, std::string_view name,
                           std::string_view value);
    // HKCU\Software\Wine "Version": "win95", "win98", "winme", "winxp", "win7", ...
    void setWindowsVersion(std::string_view wineVersion);

  private:
    std::filesystem::path base_;
    platform::Prefix prefix_;
    unsigned folders_ = 0;
};

// A gtest fixture holding one TestPrefix.
class PrefixTest : public ::testing::Test {
  protected:
    TestPrefix env;
    const platform::Prefix& prefix() const { return env.prefix(); }
};

// Reads a whole host file; throws when it cannot be read.
std::string readHostFile(const std::filesystem::path& file);
// Writes a whole host file, creating its folders.
void writeHostFile(const std::filesystem::path& file, std::string_view content);

// The lines of the session log in the program folder of the prefix, without their time
// stamps; none when there is no log.
std::vector<std::string> sessionLogLines(const TestPrefix& env);

}  // namespace velmora::test
