// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A shared library of the host's C library folder, found where this process loaded its C
// library from (/lib/x86_64-linux-gnu/ on one machine, /usr/lib64/ on another).

#include <filesystem>
#include <fstream>
#include <string>

namespace velmora::test {

// `name` ("libresolv.so.2") in the folder of the C library this process runs with; empty when
// that folder cannot be told.
inline std::filesystem::path hostLibrary(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t path = line.find('/');
        if (path == std::string::npos) continue;
        const std::filesystem::path file = line.substr(path);
        if (file.filename().string().starts_with("libc.so")) return file.parent_path() / name;
    }
    return {};
}

}  // namespace velmora::test
