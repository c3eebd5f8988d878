// SPDX-License-Identifier: GPL-3.0-or-later
#include "registry/wineregistry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "environment/paths.h"
#include "environment/windowsfiles.h"
#include "environment/wineprogram.h"
#include "environment/wineserver.h"
#include "platform/atomicfile.h"
#include "platform/files.h"
#include "platform/limits.h"
#include "platform/textlines.h"

namespace velmora::platform {

namespace fs = std::filesystem;

namespace {

// Where each root handle lies in the registry Wine shows, by the full names reg.exe takes;
// empty for one it has no place for. HKEY_CLASSES_ROOT is the machine's part alone, as the
// registry files keep it.
std::string_view rootPath(RegRoot root) {
    switch (root) {
        case RegRoot::ClassesRoot:
            return "HKEY_LOCAL_MACHINE\\Software\\Classes";
        case RegRoot::CurrentConfig:
            return "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current";
        default:
            return regRootName(root);
    }
}

std::string lowerAZ(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

// Components joined by single backslashes, empty ones dropped.
std::string normalKey(std::string_view key) {
    std::string out;
    size_t pos = 0;
    while (pos <= key.size()) {
        size_t end = key.find('\\', pos);
        if (end == std::string_view::npos) end = key.size();
        if (end > pos) {
            if (!out.empty()) out += '\\';
            out += key.substr(pos, end - pos);
        }
        pos = end + 1;
    }
    return out;
}

// Whether `key` is `base` or lies below it (both lower case).
bool within(const std::string& key, const std::string& base) {
    return base.empty() || key == base || (key.starts_with(base) && key[base.size()] == '\\');
}

// Text that passes through Wine's command line as it is: printable ASCII without quotes.
// Wine turns its arguments into a Windows command line and reg.exe splits that again;
// anything else could come out changed.
bool passesCommandLine(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7F || c == '"') return false;
    }
    return true;
}

bool sameBytes(const std::optional<RegValue>& now, const RegValue& wanted) {
    return now && now->type == wanted.type && wireBytes(*now) == wireBytes(wanted);
}

constexpr const char* kBrokenName =
    "a key's name holds a line break, which Wine's reg.exe cannot export unchanged";

// A subkey's name as it can be compared between an export (UTF-16) and a listing of
// `reg query` (in the console's code page, which may show a letter as '?'): each run of
// characters outside of ASCII, and of '?', becomes one '?'.
std::string comparableName(std::string_view name) {
    std::string out;
    for (const char c : name) {
        const bool other = static_cast<unsigned char>(c) >= 0x80 || c == '?';
        if (!other) {
            out += c;
        } else if (out.empty() || out.back() != '?') {
            out += '?';
        }
    }
    return out;
}

// The first line of what a failed run said, for the log.
std::string firstLine(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    const size_t end = text.find_first_of("\r\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

WineRegistry::WineRegistry(Prefix prefix) : prefix_(std::move(prefix)) {
    if (auto loader = prefixWineLoader(prefix_, &unavailable_)) loader_ = *loader;
}

RegStatus WineRegistry::failed(const std::string& why) {
    problem_ = why;
    return RegStatus::IoError;
}

void WineRegistry::took(Taken change) {
    using Kind = RegImportStep::Kind;
    const std::string key = lowerAZ(change.key);
    const bool isValue = change.kind == Kind::SetValue || change.kind == Kind::DeleteValue;
    std::erase_if(taken_, [&](const Taken& earlier) {
        if (earlier.root != change.root) return false;
        const std::string at = lowerAZ(earlier.key);
        if (change.kind == Kind::DeleteKey) return within(at, key);
        // A key made again, or a value set in it, undoes the removal of the key or one above.
        if (earlier.kind == Kind::DeleteKey)
            return within(key, at) && change.kind != Kind::DeleteValue;
        const bool wasValue = earlier.kind == Kind::SetValue || earlier.kind == Kind::DeleteValue;
        return isValue && wasValue && at == key &&
               lowerAZ(earlier.value.name) == lowerAZ(change.value.name);
    });
    taken_.push_back(std::move(change));
}

std::optional<std::string> WineRegistry::fullPath(RegRoot root, const std::string& key) const {
    const std::string_view base = rootPath(root);
    if (base.empty() || !passesCommandLine(key)) return std::nullopt;
    return key.empty() ? std::string(base) : std::string(base) + "\\" + key;
}

bool WineRegistry::reg(const std::vector<std::string>& args, std::string* output) {
    if (loader_.empty()) {
        problem_ = unavailable_;
        return false;
    }
    std::vector<std::string> all{"reg"};
    all.insert(all.end(), args.begin(), args.end());
    const WineProgramRun run = runWineProgram(loader_, prefix_, all, kWineProgramSeconds);
    if (output) *output = run.output;
    if (run.exitCode == 0) {
        works_ = true;
        return true;
    }
    std::string said = firstLine(run.errors);
    if (said.empty()) said = firstLine(run.output);
    problem_ = "Wine's reg.exe failed (" + loader_.string() + " reg " + args.front() + ")" +
               (said.empty() ? std::string() : ": " + said);
    return false;
}

bool WineRegistry::works() {
    if (!works_) {
        // Any key that every prefix has: the answer says whether reg.exe runs here at all.
        const bool ran = reg({"query", std::string(regRootName(RegRoot::CurrentUser)), "/ve"});
        works_ = ran;
        if (!ran && !loader_.empty()) unavailable_ = problem_;
    }
    return *works_;
}

std::optional<WineRegistry::TempFile> WineRegistry::tempFile() {
    const auto winPath = createTempFile(prefix_, tempFolder(prefix_), "vrg");
    const auto host = winPath ? hostPath(prefix_, *winPath) : std::nullopt;
    if (!host) {
        problem_ = "no temporary file could be made in " + tempFolder(prefix_);
        return std::nullopt;
    }
    return TempFile{*winPath, *host};
}

void WineRegistry::removeTemp(const TempFile& file) {
    ::unlink(file.host.c_str());
}

WineRegistry::Read WineRegistry::exportOf(RegRoot root, const std::string& key,
                                          const RegistryFile** tree) {
    const std::string lower = lowerAZ(key);
    for (const Export& held : exports_) {
        if (held.root != root || !within(lower, held.key)) continue;
        if (held.twice && lower != held.key) continue;  // what it shows below is not known
        *tree = &held.tree;
        return held.tree.keyExists(key) ? Read::Found : Read::Missing;
    }
    const auto full = fullPath(root, key);
    if (!full || key.empty()) {
        problem_ = "the key's name cannot be handed to Wine's reg.exe unchanged";
        return Read::Failed;
    }
    const auto temp = tempFile();
    if (!temp) return Read::Failed;
    const bool exported = reg({"export", *full, temp->winPath, "/y"});
    std::optional<std::string> bytes;
    if (exported) {
        struct stat st {};
        if (::stat(temp->host.c_str(), &st) == 0 && uint64_t(st.st_size) <= kRegExportLimit)
            bytes = readWholeFile(temp->host);
    }
    removeTemp(*temp);
    if (!exported) {
        // reg.exe fails alike for a missing key, a Wine that does not run and a file it
        // could not write: the key counts as missing only when its parent's list of subkeys
        // says so.
        const std::string why = problem_;
        if (works() && missing(root, key)) {
            problem_.clear();
            return Read::Missing;
        }
        problem_ = why;
        return Read::Failed;
    }
    std::string error;
    const auto keys = bytes ? parseRegExport(*bytes, &error) : std::nullopt;
    if (!keys) {
        problem_ = "the export of " + *full + " through Wine could not be read" +
                   (error.empty() ? std::string() : ": " + error);
        return Read::Failed;
    }
    // A key's name is written into an export as it is: one holding a line break comes out
    // as several lines, which may read as keys and values that are not there, and as keys
    // that are there once more. Of such an export only the key asked for is read, from its
    // own lines, which come first.
    std::set<std::string> seen;
    bool twice = false;
    for (const ExportedKey& exported : *keys)
        twice = !seen.insert(lowerAZ(normalKey(exported.path))).second || twice;
    // Keys come back under the full path asked for, in the case the registry keeps.
    const std::string prefix = lowerAZ(std::string(rootPath(root)));
    Export made{root, lower, RegistryFile::newFile("REGISTRY\\Machine"), twice};
    const int64_t now = int64_t(std::time(nullptr));
    made.tree.createKey(key, now);
    for (const ExportedKey& exported : *keys) {
        const std::string path = normalKey(exported.path);
        if (!lowerAZ(path).starts_with(prefix + "\\")) continue;
        const std::string relative = path.substr(prefix.size() + 1);
        if (!within(lowerAZ(relative), lower)) continue;
        if (twice && (&exported != &keys->front() || lowerAZ(relative) != lower)) continue;
        made.tree.createKey(relative, now);
        for (const RegValue& value : exported.values)
            made.tree.setValue(relative, value, true, now);
    }
    exports_.push_back(std::move(made));
    *tree = &exports_.back().tree;
    return Read::Found;
}

bool WineRegistry::missing(RegRoot root, const std::string& key) {
    const size_t cut = key.find_last_of('\\');
    if (cut == std::string::npos) return true;  // a root's own keys: nothing above to ask
    const std::string parent = key.substr(0, cut);
    const auto full = fullPath(root, key);
    const auto parentPath = fullPath(root, parent);
    if (!full || !parentPath) return false;
    std::string listing;
    if (!reg({"query", *parentPath}, &listing)) return missing(root, parent);
    // The listing names each subkey by its full path, on a line of its own.
    const std::string wanted = lowerAZ(*full);
    for (const std::string_view listed : linesAtLf(listing)) {
        std::string line(listed);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (lowerAZ(line) == wanted) return false;
    }
    return true;
}

bool WineRegistry::import(const std::vector<RegImportStep>& steps) {
    exports_.clear();  // what was read before may be changed now
    const auto text = regImportFile(steps);
    if (!text) {
        problem_ = "a name in the change cannot be written into an import file";
        return false;
    }
    const auto temp = tempFile();
    if (!temp) return false;
    const bool written = writeFileAtomically(temp->host, *text);
    const bool imported = written && reg({"import", temp->winPath});
    if (!written) problem_ = "the import file could not be written";
    removeTemp(*temp);
    exports_.clear();
    return imported;
}

bool WineRegistry::readable(RegRoot root) {
    return !rootPath(root).empty() && works();
}

bool WineRegistry::keyExists(RegRoot root, std::string_view key) {
    const RegistryFile* tree = nullptr;
    return exportOf(root, normalKey(key), &tree) == Read::Found;
}

std::optional<RegValue> WineRegistry::readValue(RegRoot root, std::string_view key,
                                                std::string_view name) {
    const std::string k = normalKey(key);
    const RegistryFile* tree = nullptr;
    if (exportOf(root, k, &tree) != Read::Found) return std::nullopt;
    return tree->value(k, name);
}

std::vector<std::string> WineRegistry::valueNames(RegRoot root, std::string_view key) {
    const std::string k = normalKey(key);
    const RegistryFile* tree = nullptr;
    if (exportOf(root, k, &tree) != Read::Found) return {};
    return tree->valueNames(k);
}

std::vector<std::string> WineRegistry::subkeys(RegRoot root, std::string_view key) {
    const std::string k = normalKey(key);
    const RegistryFile* tree = nullptr;
    if (exportOf(root, k, &tree) != Read::Found) return {};
    return tree->subkeys(k);
}

Result<WineRegistry::KeyChange> WineRegistry::beginChange(RegRoot root, std::string_view key) {
    problem_.clear();
    KeyChange change;
    change.key = normalKey(key);
    const auto full = fullPath(root, change.key);
    if (!full || change.key.empty())
        return fail("the key's name cannot be handed to Wine unchanged");
    change.full = *full;
    change.before = exportOf(root, change.key, &change.tree);
    return change;
}

RegStatus WineRegistry::setValue(RegRoot root, std::string_view key, const RegValue& value,
                                 bool createKey) {
    auto change = beginChange(root, key);
    if (!change) return failed(change.error());
    auto& [k, full, tree, before] = *change;
    if (before == Read::Failed) return RegStatus::IoError;
    if (before == Read::Missing && !createKey) return RegStatus::NotFound;
    if (!import({{RegImportStep::Kind::SetValue, full, value}})) return RegStatus::IoError;
    if (exportOf(root, k, &tree) != Read::Found || !sameBytes(tree->value(k, value.name), value))
        return failed(problem_.empty() ? "Wine does not show the value as it was set" : problem_);
    took({root, k, RegImportStep::Kind::SetValue, value});
    return RegStatus::Ok;
}

RegStatus WineRegistry::deleteValue(RegRoot root, std::string_view key, std::string_view name) {
    auto change = beginChange(root, key);
    if (!change) return failed(change.error());
    auto& [k, full, tree, before] = *change;
    if (before == Read::Failed) return RegStatus::IoError;
    RegValue named;
    named.name = std::string(name);
    // Gone already, it may still be in the files: Wine has yet to write its removal.
    if (before == Read::Missing || !tree->value(k, name)) {
        took({root, k, RegImportStep::Kind::DeleteValue, named});
        return RegStatus::NotFound;
    }
    if (!import({{RegImportStep::Kind::DeleteValue, full, named}})) return RegStatus::IoError;
    const Read after = exportOf(root, k, &tree);
    if (after == Read::Failed) return RegStatus::IoError;
    if (after == Read::Found && tree->value(k, name))
        return failed("Wine still shows the value after its removal");
    took({root, k, RegImportStep::Kind::DeleteValue, named});
    return RegStatus::Ok;
}

RegStatus WineRegistry::appendMultiString(RegRoot root, std::string_view key, std::string_view name,
                                          const std::vector<std::string>& elements) {
    problem_.clear();
    const std::string k = normalKey(key);
    const RegistryFile* tree = nullptr;
    const Read before = exportOf(root, k, &tree);
    if (before == Read::Failed) return RegStatus::IoError;
    const auto now = before == Read::Found ? tree->value(k, name) : std::nullopt;
    // The same append as on the files, made on a copy of the value alone.
    RegistryFile scratch = RegistryFile::newFile("REGISTRY\\Machine");
    if (now && !scratch.setValue(k, *now, true, 0)) return failed("the value could not be read");
    if (!scratch.appendMultiString(k, name, elements, 0)) return RegStatus::IoError;
    const auto after = scratch.value(k, name);
    if (!after) return RegStatus::IoError;
    return setValue(root, k, *after, true);
}

RegStatus WineRegistry::deleteKey(RegRoot root, std::string_view key) {
    auto change = beginChange(root, key);
    if (!change) return failed(change.error());
    auto& [k, full, tree, before] = *change;
    if (before == Read::Failed) return RegStatus::IoError;
    if (before == Read::Missing) {
        took({root, k, RegImportStep::Kind::DeleteKey, {}});
        return RegStatus::NotFound;
    }
    if (!import({{RegImportStep::Kind::DeleteKey, full, {}}})) return RegStatus::IoError;
    const Read after = exportOf(root, k, &tree);
    if (after == Read::Found) return failed("Wine still shows the key after its removal");
    if (after == Read::Failed) return RegStatus::IoError;
    took({root, k, RegImportStep::Kind::DeleteKey, {}});
    return RegStatus::Ok;
}

RegStatus WineRegistry::createKey(RegRoot root, std::string_view key) {
    auto change = beginChange(root, key);
    if (!change) return failed(change.error());
    auto& [k, full, tree, before] = *change;
    if (before == Read::Found) return RegStatus::Ok;
    if (before == Read::Failed) return RegStatus::IoError;
    if (!import({{RegImportStep::Kind::CreateKey, full, {}}})) return RegStatus::IoError;
    if (exportOf(root, k, &tree) != Read::Found) return failed("Wine does not show the new key");
    took({root, k, RegImportStep::Kind::CreateKey, {}});
    return RegStatus::Ok;
}

RegStatus WineRegistry::importTree(RegRoot root, std::string_view key, const RegistryFile& tree) {
    problem_.clear();
    const std::string k = normalKey(key);
    std::vector<RegImportStep> steps;
    const std::vector<std::string> keys = tree.keysBelow(k);
    for (const std::string& at : keys) {
        const auto full = fullPath(root, normalKey(at));
        if (!full) return failed("a key's name cannot be handed to Wine unchanged");
        steps.push_back({RegImportStep::Kind::CreateKey, *full, {}});
        for (const std::string& name : tree.valueNames(at)) {
            if (auto value = tree.value(at, name))
                steps.push_back({RegImportStep::Kind::SetValue, *full, std::move(*value)});
        }
    }
    if (steps.empty()) return RegStatus::NotFound;
    if (!import(steps)) return RegStatus::IoError;
    for (const std::string& at : keys) {
        const std::string normal = normalKey(at);
        const RegistryFile* now = nullptr;
        if (exportOf(root, normal, &now) != Read::Found)
            return failed(problem_.empty() ? "Wine does not show the key put back" : problem_);
        for (const std::string& name : tree.valueNames(at)) {
            const auto wanted = tree.value(at, name);
            if (wanted && !sameBytes(now->value(normal, name), *wanted))
                return failed("Wine does not show the value put back");
        }
    }
    for (const std::string& at : keys) {
        const std::string normal = normalKey(at);
        took({root, normal, RegImportStep::Kind::CreateKey, {}});
        for (const std::string& name : tree.valueNames(at)) {
            if (auto value = tree.value(at, name))
                took({root, normal, RegImportStep::Kind::SetValue, std::move(*value)});
        }
    }
    return RegStatus::Ok;
}

bool WineRegistry::wineServerRunning() const {
    return platform::wineServerRunning(prefix_.root());
}

std::string WineRegistry::refusedChange(RegRoot root, std::string_view key, bool withSubkeys) {
    if (rootPath(root).empty()) return {};
    if (!passesCommandLine(normalKey(key)))
        return "its name holds characters that cannot be handed to Wine's reg.exe unchanged";
    return withSubkeys ? unexportableBelow(root, normalKey(key)) : std::string();
}

// An export names each key on a line of its own, and a name that holds a line break goes
// over several: its first line reads as a key (the name up to a ']'), the next ones as values
// and keys that are not there. `reg query` lists a key's subkeys one line each, so that the
// same name shows there with the ']' that the export's key line lost: for each key of the
// export that has subkeys, the two lists of names agree only when no name holds a break.
std::string WineRegistry::unexportableBelow(RegRoot root, const std::string& key) {
    // A key read from the export of a key above it may be one that export made up: the
    // key's own export tells.
    exports_.clear();
    const RegistryFile* tree = nullptr;
    if (exportOf(root, key, &tree) != Read::Found) return {};
    if (exports_.back().twice)
        return "Wine's export of it shows a key twice: " + std::string(kBrokenName);
    for (const std::string& at : tree->keysBelow(key)) {
        std::vector<std::string> exported;
        for (const std::string& sub : tree->subkeys(at)) exported.push_back(comparableName(sub));
        if (exported.empty()) continue;
        const auto full = fullPath(root, normalKey(at));
        if (!full)
            return "a key below it that has subkeys of its own has a name that cannot be handed "
                   "to Wine's reg.exe unchanged, so that its subkeys' names cannot be checked";
        std::string listing;
        if (!reg({"query", *full}, &listing))
            return "Wine's export shows a key below it that Wine cannot find: " +
                   std::string(kBrokenName);
        std::vector<std::string> listed;
        const std::string below = lowerAZ(*full) + "\\";
        for (std::string_view line : linesAtLf(listing)) {
            if (line.ends_with('\r')) line.remove_suffix(1);
            if (lowerAZ(std::string(line.substr(0, below.size()))) == below)
                listed.push_back(comparableName(line.substr(below.size())));
        }
        std::sort(exported.begin(), exported.end());
        std::sort(listed.begin(), listed.end());
        if (exported != listed) return kBrokenName;
    }
    return {};
}

}  // namespace velmora::platform
