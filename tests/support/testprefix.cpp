// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/testprefix.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "environment/paths.h"
#include "platform/files.h"
#include "platform/textlines.h"

namespace fs = std::filesystem;

namespace velmora::test {

namespace {

fs::path makeBase() {
    std::string pattern = (fs::temp_directory_path() / "velmora-test-XXXXXX").string();
    // mkdtemp replaces the Xs with a unique suffix and makes the folder; failure throws, as the
    // test would have no folder of its own.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
    // Canonical, so that host paths built here compare equal to those the platform reports.
    return fs::canonical(pattern);
}

fs::path driveLink(const platform::Prefix& prefix, char letter) {
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    // A drive is a link named by the lower-case letter and a colon, 'D' giving dosdevices/d:.
    return prefix.dosdevices() / std::string{lower, ':'};
}

}  // namespace

std::string readHostFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened throws; its bytes come back unchanged, with no line-ending
    // conversion.
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeHostFile(const fs::path& file, std::string_view content) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing first flushes the data, so a failed write is caught by the check below.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

TestPrefix::TestPrefix() : base_(makeBase()), prefix_(base_ / "prefix") {
    if (auto error = platform::Prefix::createIfMissing(prefix_.root())) {
        // A constructor that throws gets no destructor call, so the base folder is removed here.
        platform::removeHostTree(base_);
        throw std::runtime_error("cannot create the test prefix: " + *error);
    }
}

TestPrefix::~TestPrefix() {
    platform::removeHostTree(base_);
}

fs::path TestPrefix::makeFolder(std::string_view hint) {
    // The counter makes each folder new even for the same hint; the first is "<hint>-1".
    fs::path folder = base_ / (std::string(hint) + "-" + std::to_string(++folders_));
    fs::create_directories(folder);
    return folder;
}

fs::path TestPrefix::mapDrive(char letter) {
    fs::path folder = makeFolder(std::string("drive_") + letter);
    mapDriveTo(letter, folder);
    return folder;
}

void TestPrefix::mapDriveTo(char letter, const fs::path& target) {
    // create_symlink fails when the link already exists, so any earlier mapping is removed first.
    unmapDrive(letter);
    fs::create_symlink(target, driveLink(prefix_, letter));
}

void TestPrefix::unmapDrive(char letter) {
    // Removing a drive that is not mapped does nothing.
    fs::remove(driveLink(prefix_, letter));
}

fs::path TestPrefix::host(std::string_view winPath) const {
    auto path = platform::hostPath(prefix_, winPath);
    // A Windows path the prefix cannot map throws rather than give an empty path.
    if (!path) throw std::runtime_error("no host path for " + std::string(winPath));
    return *path;
}

fs::path TestPrefix::writeFile(std::string_view winPath, std::string_view content) {
    fs::path file = host(winPath);
    writeHostFile(file, content);
    return file;
}

std::string TestPrefix::readFile(std::string_view winPath) const {
    return readHostFile(host(winPath));
}

bool TestPrefix::exists(std::string_view winPath) const {
    auto path = platform::hostPath(prefix_, winPath);
    std::error_code ec;
    // symlink_status counts a drive link whose target is gone as existing; a path that cannot be
    // mapped or checked gives false.
    return path && fs::exists(fs::symlink_status(*path, ec));
}

fs::path TestPrefix::writeIni(std::string_view winPath, std::string_view content) {
    std::string text;
    for (size_t i = 0; i < content.size(); ++i) {
        // A lone LF becomes CRLF and an existing CRLF is kept: "a\nb\r\n" gives "a\r\nb\r\n".
        if (content[i] == '\n' && (i == 0 || content[i - 1] != '\r')) text.push_back('\r');
        text.push_back(content[i]);
    }
    return writeFile(winPath, text);
}

void TestPrefix::setRegistryValue(platform::RegRoot root, std::string_view key,
                                  const platform::RegValue& value) {
    // A Registry is made for each call, so each value is written on its own; any status but Ok
    // throws.
    platform::Registry registry(prefix_);
    if (registry.setValue(root, key, value) != platform::RegStatus::Ok)
        throw std::runtime_error("cannot set registry value " + std::string(key) + "\\" +
                                 value.name);
}

void TestPrefix::setRegistryString(platform::RegRoot root, std::string_view key,
                                   std::string_view name, std::string_view value) {
    setRegistryValue(root, key, platform::RegValue::text(std::string(name), value));
}

void TestPrefix::setWindowsVersion(std::string_view wineVersion) {
    // Stored for the current user under Software\Wine as the value "Version".
    setRegistryString(platform::RegRoot::CurrentUser, "Software\\Wine", "Version", wineVersion);
}

std::vector<std::string> sessionLogLines(const TestPrefix& env) {
    const std::string file = std::string(platform::kProgramDirectory) + "logfile.txt";
    // A missing log reads as empty text.
    std::vector<std::string> lines =
        platform::splitLines(env.exists(file) ? env.readFile(file) : std::string());
    for (std::string& line : lines) {
        const size_t end = line.find("] ");
        // A leading "[...] " is cut, "[12:00:01] Scan started" giving "Scan started"; a line not
        // starting with '[' is kept whole.
        if (line.rfind("[", 0) == 0 && end != std::string::npos) line.erase(0, end + 2);
    }
    return lines;
}

}  // namespace velmora::test
