// SPDX-License-Identifier: GPL-3.0-or-later
#include "clean/cleanjournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "clean/undorecord.h"
#include "platform/atomicfile.h"
#include "platform/files.h"
#include "platform/ownership.h"
#include "platform/textlines.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// The first line of journal.txt; open refuses any file whose first line is not exactly this.
constexpr const char* kSignature = "VELMORA CLEAN JOURNAL 1";
constexpr const char* kJournalFile = "journal.txt";
constexpr const char* kDoneFile = "done.txt";
constexpr const char* kTrojansFile = "trojans.txt";

// Every stored text goes through recordField, so that it reads back as one whitespace-free word:
// open splits each line at whitespace and checks the word count.
std::string field(const std::string& text) {
    return recordField(text);
}

std::optional<std::string> unfield(const std::string& text) {
    return recordUnfield(text);
}

// Splits at any whitespace, so a blank line gives an empty vector, which open skips.
std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// Guards the cast of a number read from the file: only None or a root that regRootName can name is
// accepted.
bool knownRoot(uint32_t value) {
    const auto root = static_cast<platform::RegRoot>(value);
    return root == platform::RegRoot::None || !platform::regRootName(root).empty();
}

}  // namespace

std::optional<CleanJournal> CleanJournal::create(const fs::path& folder,
                                                 const std::vector<tcleanlistrec>& entries,
                                                 bool backup) {
    // The journal is a signature line, a "backup 0|1" line, then per entry an "entry" line
    // followed by its "item" lines, and a closing "end" line.
    std::string text = std::string(kSignature) + "\nbackup " + (backup ? "1" : "0") + "\n";
    CleanJournal journal;
    journal.folder_ = folder;
    journal.backup_ = backup;
    journal.entries_ = entries;
    for (size_t e = 0; e < entries.size(); ++e) {
        text +=
            "entry " + std::string(entries[e].remote ? "1 " : "0 ") + field(entries[e].name) + "\n";
        for (const tcleanrec& item : entries[e].cleaners) {
            text += "item " + std::to_string(item.id) + " " +
                    std::to_string(static_cast<uint32_t>(item.root)) + " " + field(item.rootname) +
                    " " + field(item.target) + " " + field(item.param) + "\n";
            // A step's index is the number of item lines written before it; open rebuilds the same
            // numbering, and the marks in done.txt name steps by it.
            journal.steps_.push_back({e, item, false});
        }
    }
    text += "end\n";
    std::string names;
    // trojans.txt holds the encoded names, one per line; remove leaves it in place, so trojansOf
    // can still read it after the run.
    for (const tcleanlistrec& entry : entries) names += field(entry.name) + "\n";
    std::error_code ec;
    platform::createFolders(folder, ec);
    // trojans.txt is written before journal.txt, so a folder that has a journal also has its names
    // file.
    if (ec || !platform::writeFileAtomically(folder / kTrojansFile, names) ||
        !platform::writeFileAtomically(folder / kJournalFile, text))
        return std::nullopt;
    return journal;
}

std::optional<CleanJournal> CleanJournal::open(const fs::path& folder) {
    const auto text = platform::readWholeFile(folder / kJournalFile);
    if (!text) return std::nullopt;
    const std::vector<std::string_view> lines = platform::linesAtLf(*text);
    if (lines.empty() || lines.front() != kSignature) return std::nullopt;
    CleanJournal journal;
    journal.folder_ = folder;
    bool ended = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> w = words(lines[i]);
        if (w.empty()) continue;
        if (w[0] == "backup" && w.size() == 2) {
            journal.backup_ = w[1] == "1";
        } else if (w[0] == "entry" && w.size() == 3) {
            const auto name = unfield(w[2]);
            if (!name) return std::nullopt;
            tcleanlistrec& entry = journal.entries_.emplace_back();
            entry.name = *name;
            entry.remote = w[1] == "1";
        } else if (w[0] == "item" && w.size() == 6 && !journal.entries_.empty()) {
            tcleanrec item;
            unsigned long id = 0, root = 0;
            try {
                id = std::stoul(w[1]);
                root = std::stoul(w[2]);
            } catch (...) {
                return std::nullopt;
            }
            const auto rootname = unfield(w[3]), target = unfield(w[4]), param = unfield(w[5]);
            // An id above 255 would not fit the uint8_t it is stored in, so the journal is refused
            // rather than truncated.
            if (id > 255 || !knownRoot(static_cast<uint32_t>(root)) || !rootname || !target ||
                !param)
                return std::nullopt;
            item.id = static_cast<uint8_t>(id);
            item.root = static_cast<platform::RegRoot>(root);
            item.rootname = *rootname;
            item.target = *target;
            item.param = *param;
            journal.entries_.back().cleaners.push_back(item);
            journal.steps_.push_back({journal.entries_.size() - 1, item, false});
        } else if (w[0] == "end" && w.size() == 1) {
            ended = true;
            break;
        } else {
            return std::nullopt;
        }
    }
    // A journal without its "end" line, for example one cut short by a kill, is refused.
    if (!ended) return std::nullopt;
    // Only whole lines count: a mark cut short by a kill names no step.
    if (const auto done = platform::readWholeFile(folder / kDoneFile)) {
        for (const std::string_view line : platform::linesAtLf(*done, {.wholeOnly = true})) {
            const std::vector<std::string> w = words(line);
            // Only "done N" or "try N" with at most 9 digits passes, so the stoul below cannot
            // throw or overflow; e.g. two "try 4" lines give step 4 two tries, while a repeated
            // "done" changes nothing.
            if (w.size() != 2 || (w[0] != "done" && w[0] != "try") ||
                w[1].find_first_not_of("0123456789") != std::string::npos || w[1].size() > 9)
                continue;
            const size_t step = std::stoul(w[1]);
            // A mark naming a step past the end is ignored.
            if (step >= journal.steps_.size()) continue;
            if (w[0] == "done")
                journal.steps_[step].done = true;
            else
                ++journal.steps_[step].tries;
        }
    }
    return journal;
}

std::vector<fs::path> CleanJournal::findUnfinished(const fs::path& undoFolder) {
    std::vector<fs::path> found;
    std::error_code ec;
    // The scan stops at the first iteration error; a stat error only makes that one folder fail
    // the test.
    for (fs::directory_iterator it(undoFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statError;
        if (it->is_directory(statError) && !it->is_symlink(statError) &&
            fs::exists(it->path() / kJournalFile, statError)) {
            found.push_back(it->path());
        }
    }
    // The folders are named by date and time, so their names sort as the runs happened.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> CleanJournal::trojansOf(const fs::path& folder) {
    std::vector<std::string> names;
    const auto text = platform::readWholeFile(folder / kTrojansFile);
    if (!text) return names;
    // A missing names file gives an empty list; a word that does not decode is skipped.
    for (const std::string& word : words(*text)) {
        if (const auto name = unfield(word)) names.push_back(*name);
    }
    return names;
}

// Counts the steps not yet done; finished() is true only when this is zero, including for a
// journal with no steps.
size_t CleanJournal::left() const {
    return static_cast<size_t>(
        std::count_if(steps_.begin(), steps_.end(), [](const Step& s) { return !s.done; }));
}

// The step is set done in memory before the mark is written, so after a failed write this object
// counts it done while a later open does not.
bool CleanJournal::markDone(size_t step) {
    if (step >= steps_.size()) return false;
    steps_[step].done = true;
    return appendMark("done " + std::to_string(step) + "\n");
}

bool CleanJournal::markTried(size_t step) {
    if (step >= steps_.size()) return false;
    ++steps_[step].tries;
    return appendMark("try " + std::to_string(step) + "\n");
}

// Each mark is appended with O_APPEND and flushed with fsync before returning; O_NOFOLLOW makes
// the open fail when done.txt is a symbolic link.
bool CleanJournal::appendMark(const std::string& line) {
    const fs::path file = folder_ / kDoneFile;
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    platform::adoptFolderOwner(fd, file);
    const bool ok = platform::writeAll(fd, line.data(), line.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool CleanJournal::remove() {
    std::error_code ec;
    // The journal first: without it the folder holds no unfinished run, whatever else stays.
    fs::remove(folder_ / kJournalFile, ec);
    if (ec) return false;
    // The result of removing done.txt does not affect the return value: once journal.txt is gone,
    // findUnfinished no longer lists the folder.
    fs::remove(folder_ / kDoneFile, ec);
    return true;
}

std::string CleanJournal::describe(const tcleanrec& item, bool remote) {
    const std::string where = remote ? " (remote)" : "";
    // Kinds 1, 2, 3, 5 and 6 get a description; any other id, 4 included, is described as an
    // instruction that does nothing.
    switch (item.id) {
        case 1:
            return "Remove file " + item.target + where;
        case 2:
            return "Remove the values naming " + item.target + " from " + item.rootname +
                   item.param + where;
        case 3:
            return "Remove key " + item.rootname + item.target + where;
        case 5:
            return "Rename " + item.target + " to " + item.param + where;
        case 6:
            return "Set the default value of " + item.rootname + item.param + " to " + item.target +
                   where;
        default:
            return "Instruction " + std::to_string(item.id) + " (does nothing)";
    }
}

}  // namespace velmora
