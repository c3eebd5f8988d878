// Opening the files a scan names. A walk names one folder's files one after the other, so
// the host folder of the last name is kept: the case-insensitive lookup of a Windows path
// then runs once per folder, not once per file.

#include "platform/files.h"
#include "platform/paths.h"
#include "scan/scanengine.h"

namespace velmora {

std::optional<std::filesystem::path> ScanEngine::cachedHostOf(const std::string& path) {
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos || slash + 1 >= path.size()) return std::nullopt;
    const std::string_view folder(path.data(), slash + 1);
    if (folder != hostFolderCache_.first) {
        auto host = platform::hostPath(prefix(), folder);
        if (!host) return std::nullopt;
        hostFolderCache_ = {std::string(folder), std::move(*host)};
    }
    return hostFolderCache_.second / path.substr(slash + 1);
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
