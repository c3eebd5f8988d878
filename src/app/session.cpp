#include "app/session.h"

#include <unistd.h>

#include <iostream>

#include "platform/paths.h"
#include "platform/prefix.h"

namespace velmora {

namespace fs = std::filesystem;

std::optional<fs::path> findDataFolder(const fs::path& programFile) {
    std::error_code ec;
    const fs::path candidates[] = {
        programFile.parent_path() / "data",
        "/usr/share/velmora",
        VELMORA_DEFAULT_DATA_DIR,
    };
    for (const fs::path& folder : candidates) {
        if (fs::is_regular_file(folder / "velmora.vdb", ec)) return folder;
    }
    return std::nullopt;
}

std::optional<std::string> preparePrefix(const fs::path& root,
                                         const std::optional<fs::path>& dataFolder) {
    if (auto error = platform::Prefix::createIfMissing(root)) return error;
    const platform::Prefix prefix(root);
    const auto programFolder = platform::hostPath(prefix, platform::kProgramDirectory);
    if (!programFolder) return "the prefix has no drive C:";
    std::error_code ec;
    fs::create_directories(*programFolder, ec);
    const fs::path database = *programFolder / "velmora.vdb";
    if (dataFolder && !fs::exists(database, ec)) {
        fs::copy_file(*dataFolder / "velmora.vdb", database, fs::copy_options::skip_existing, ec);
        if (ec) return "cannot copy the database into " + programFolder->string() + ": " + ec.message();
    }
    return std::nullopt;
}

int runSession(CommandLine& commandLine, int /*argc*/, char** argv) {
    std::error_code ec;
    const fs::path programFile = fs::canonical("/proc/self/exe", ec);
    const fs::path root = platform::Prefix::choose(commandLine.prefix);
    if (auto error = preparePrefix(root, findDataFolder(ec ? fs::path(argv[0]) : programFile))) {
        std::cerr << "velmora: cannot prepare the prefix " << root << ": " << *error << '\n';
        return 1;
    }
    std::cout << "Velmora " << VELMORA_VERSION << ": the Windows environment is " << root.string()
              << '\n';
    return 0;
}

}  // namespace velmora
