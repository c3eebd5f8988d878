// SPDX-License-Identifier: GPL-3.0-or-later
// Undo for the windows and the command line: the undo records of past clean runs, putting
// one back, and old ones removed at the end of a session.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <iostream>

#include "app/program.h"
#include "log/logtext.h"
#include "platform/ownership.h"

namespace velmora {

std::vector<UndoRecordInfo> Program::undoRecords() const {
    const auto folder = cleaner_.undoFolder();
    return folder ? listUndoRecords(*folder) : std::vector<UndoRecordInfo>{};
}

// What keeps a restore from putting something back goes to standard error too, as a
// scan's problems do: a script sees why the status is not 0. Names in it are escaped as in
// the log, so that a control character in them shows rather than acts on the terminal.
static void restoreFailure(Program& program, const std::string& text) {
    program.WriteLog(text);
    std::cerr << "velmora: " << escapeControls(text) << '\n' << std::flush;
}

// Marks a record as restored. Made in one step, never through a temporary file that a stop
// could leave behind; O_EXCL and O_NOFOLLOW keep a root run from writing through anything
// planted in its place (a marker already there is kept: the record is marked).
static bool markRestored(const std::filesystem::path& folder) {
    const std::filesystem::path marker = folder / kRestoredMarker;
    const int fd =
        ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST;
    platform::adoptFolderOwner(fd, marker);
    static constexpr char kText[] = "restored\n";
    const bool written =
        ::write(fd, kText, sizeof kText - 1) == static_cast<ssize_t>(sizeof kText - 1);
    return ::close(fd) == 0 && written;
}

std::optional<RestoreResult> Program::restoreUndo(const std::string& record,
                                                  std::vector<std::string>* steps) {
    const std::vector<UndoRecordInfo> records = undoRecords();
    const UndoRecordInfo* chosen = nullptr;
    for (const UndoRecordInfo& info : records) {
        // The latest when none is named; a run that is still unfinished is finished first.
        if (record.empty() ? !info.unfinished : info.name == record) chosen = &info;
    }
    // With no finished record, the latest unfinished one is named, with how to finish it.
    if (!chosen && record.empty() && !records.empty()) chosen = &records.back();
    if (!chosen) {
        restoreFailure(*this, record.empty() ? "There is no undo record to restore."
                                             : "There is no undo record " + record + ".");
        return std::nullopt;
    }
    const std::string name = cleaner_.recordName(chosen->folder);
    if (chosen->unfinished) {
        restoreFailure(*this, "The clean recorded in " + name +
                                  " is unfinished: finish it (velmora -x -c) before restoring it.");
        return std::nullopt;
    }
    WriteLog("Restoring the undo record " + name);
    const RestoreResult result =
        restoreRecord(prefix(), registry_, chosen->folder, [this, steps](const std::string& line) {
            if (line.starts_with("RESTORE: Could not") ||
                line.find(": it is not restored") != std::string::npos) {
                restoreFailure(*this, line);
            } else {
                WriteLog(line);
            }
            if (steps) steps->push_back(line);
        });
    // The record is kept (a second restore puts back nothing that changed since), marked so
    // that lists do not show it as new.
    if (!markRestored(chosen->folder))
        WriteLog("Could not mark the undo record " + name + " as restored.");
    WriteLog("Restore of " + name + " done: " + std::to_string(result.restored) + " put back, " +
             std::to_string(result.kept) + " kept as changed since the clean, " +
             std::to_string(result.failed) + " could not be put back.");
    return result;
}

void Program::expireUndoRecords() {
    const auto folder = cleaner_.undoFolder();
    if (!folder || options_.undodays <= 0) return;
    velmora::expireUndoRecords(*folder, options_.undodays, std::time(nullptr),
                               [this](const std::string& line) { WriteLog(line); });
}

int Program::restoreSession(const std::string& record) {
    options_.logoptions = LoadLogOptions(registry_, localpath());
    WriteLog("*** Begin Session ***");
    logWhere();
    // A restore killed part-way leaves its temporaries as a clean does.
    clearLeftovers();
    nameUnfinishedClean();
    const auto result = restoreUndo(record);
    WriteLog("*** End Session ***");
    return result && result->failed == 0 ? 0 : 1;
}

}  // namespace velmora
