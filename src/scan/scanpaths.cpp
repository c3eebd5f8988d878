// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the files a scan names. A file the walk names is found in the host folder the walk
// is listing; for other names the host folder of the last one is kept, so that the
// case-insensitive lookup of a Windows path runs once per folder, not once per file.

#include "components/fileiterator.h"
#include "environment/paths.h"
#include "environment/windowsfiles.h"
#include "platform/files.h"
#include "scan/scanengine.h"

namespace velmora {

const std::string* ScanEngine::cachedHostFolder(const std::string& path, size_t& nameStart) {
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos || slash + 1 >= path.size()) return nullptr;
    nameStart = slash + 1;
    // A file the walk names lies in the folder it lists, whose host path it knows.
    if (const std::string* listed = walker_->CurrentHostFolder({path.data(), slash})) return listed;
    const std::string_view folder(path.data(), slash + 1);
    if (folder != hostFolderCache_.first) {
        auto host = platform::hostPath(prefix(), folder);
        if (!host) return nullptr;
        hostFolderCache_ = {std::string(folder), std::move(*host)};
    }
    return &hostFolderCache_.second.native();
}

std::optional<std::filesystem::path> ScanEngine::cachedHostOf(const std::string& path) {
    size_t nameStart = 0;
    const std::string* folder = cachedHostFolder(path, nameStart);
    if (!folder) return std::nullopt;
    return std::filesystem::path(*folder) / path.substr(nameStart);
}

bool ScanEngine::cachedHostInto(const std::string& path, std::string& host) {
    size_t nameStart = 0;
    const std::string* folder = cachedHostFolder(path, nameStart);
    if (!folder) return false;
    host.assign(*folder);
    if (host.empty() || host.back() != '/') host.push_back('/');
    host.append(path, nameStart);
    return true;
}

platform::UniqueFd ScanEngine::openScanned(const std::string& path) {
    const auto cached = cachedHostOf(path);
    if (cached) {
        platform::UniqueFd fd = platform::openHostForRead(*cached);
        if (fd.valid()) return fd;
    }
    // The name may differ in case from the file's: the full lookup finds it.
    const auto host = platform::hostPath(prefix(), path);
    if (!host || (cached && *host == *cached)) return {};
    return platform::openHostForRead(*host);
}

bool ScanEngine::isBinaryExecutable(const std::string& path) {
    return platform::isBinaryExecutable(prefix(), path);
}

}  // namespace velmora
