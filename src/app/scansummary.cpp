// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/scansummary.h"

#include <algorithm>

#include "app/program.h"
#include "desktop/desktopnotification.h"
#include "environment/paths.h"

namespace velmora {

namespace {

// Joins a count to the right word form, e.g. counted(1, "trojan", "trojans") gives "1 trojan" and
// counted(0, ...) gives "0 trojans".
std::string counted(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

ScanSummary summarizeScan(const Program& program) {
    ScanSummary summary;
    summary.files = program.engine().counts().scancount;
    // Finds start with those only a host path names; the scan dialog's list is added only when a
    // dialog exists, and without one the problem count stays 0.
    summary.found = program.engine().hostOnlyFound().size();
    if (const Tscandlg* dialog = program.scanCommands().scandlg.get()) {
        summary.found += dialog->trojansfoundlist.size();
        // Each block of the report ends with an empty line.
        summary.problems = static_cast<size_t>(
            std::count(dialog->ProblemReport.begin(), dialog->ProblemReport.end(), ""));
    }
    const auto& entries = program.cleaner().cleanlist.entry;
    // Cleaned counts only the cleaner's list entries whose cleaned flag is set, whether or not a
    // scan dialog exists.
    summary.cleaned = static_cast<size_t>(std::count_if(
        entries.begin(), entries.end(), [](const tcleanlistrec& e) { return e.cleaned; }));
    // When program.localpath() has no host path, problemsLog stays empty and summaryLine adds no
    // "see" note.
    if (const auto log = platform::hostPath(program.prefix(), program.localpath() + "problems.log"))
        summary.problemsLog = log->string();
    const logoptionsrec& logOptions = program.options().logoptions;
    // A session log is named only when logging is on and a file name is set.
    if (logOptions.log && !logOptions.filename.empty()) {
        if (const auto log = platform::hostPath(program.prefix(), logOptions.filename))
            summary.sessionLog = log->string();
    }
    return summary;
}

std::string summaryLine(const ScanSummary& summary) {
    // The file count is pluralized inline because it is a long; the others go through counted().
    std::string line = "Summary: " + std::to_string(summary.files) +
                       (summary.files == 1 ? " file" : " files") + " scanned, " +
                       counted(summary.found, "trojan", "trojans") + " found, " +
                       std::to_string(summary.cleaned) + " cleaned, " +
                       counted(summary.problems, "problem", "problems");
    if (summary.problems > 0 && !summary.problemsLog.empty())
        line += " (see " + summary.problemsLog + ")";
    return line;
}

std::pair<std::string, std::string> findsNotification(const ScanSummary& summary) {
    // With 3 found and 1 cleaned: title "Velmora found 3 trojans", body "1 cleaned." plus, since 1
    // < 3, the hint to scan again.
    std::string title = "Velmora found " + counted(summary.found, "trojan", "trojans");
    std::string body = std::to_string(summary.cleaned) + " cleaned.";
    if (!summary.sessionLog.empty())
        body += " The session log " + summary.sessionLog + " names them.";
    if (summary.cleaned < summary.found) body += " Open Velmora and scan to clean the rest.";
    return {std::move(title), std::move(body)};
}

void endQuietScan(const ScanSummary& summary, std::ostream& out) {
    // Flushed so the line is out before any notification is attempted.
    out << summaryLine(summary) << '\n' << std::flush;
    if (summary.found == 0) return;
    const auto [title, body] = findsNotification(summary);
    // The summary line has told the finds already: a desktop that cannot show them loses
    // nothing.
    (void)desktop::sendDesktopNotification(title, body);
}

}  // namespace velmora
