// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/seenfolders.h"

#include <cstdlib>
#include <memory>

namespace velmora {

namespace {

// The host path with every link resolved, or the path itself when it cannot be resolved.
std::string realHostPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

}  // namespace

std::string folderDisplayName(const std::string& windowsFolder) {
    if (windowsFolder.size() == 2 && windowsFolder[1] == ':') return windowsFolder + "\\";
    return windowsFolder;
}

void SeenFolders::clear() {
    seen_.clear();
    roots_.clear();
}

void SeenFolders::beginWalk(const std::string& windowsRoot, const std::string& hostRoot) {
    std::string windows = windowsRoot;
    if (!windows.empty() && windows.back() == '\\') windows.pop_back();
    roots_.push_back(Root{std::move(windows), realHostPath(hostRoot)});
}

std::string SeenFolders::firstName(const std::string& hostFolder, bool withinWalk) const {
    const std::string real = realHostPath(hostFolder);
    // Within a walk its own root, the last, is no earlier walk.
    const size_t earlier = withinWalk && !roots_.empty() ? roots_.size() - 1 : roots_.size();
    for (size_t i = 0; i < earlier; ++i) {
        const Root& root = roots_[i];
        if (real == root.host) return folderDisplayName(root.windows);
        const bool hostRootIsSlash = root.host == "/";
        const size_t cut = hostRootIsSlash ? 1 : root.host.size() + 1;
        if (real.size() <= cut || real.compare(0, root.host.size(), root.host) != 0 ||
            (!hostRootIsSlash && real[root.host.size()] != '/'))
            continue;
        std::string name = root.windows;
        for (size_t at = cut - 1; at < real.size(); ++at)
            name.push_back(real[at] == '/' ? '\\' : real[at]);
        return name;
    }
    return {};
}

}  // namespace velmora
