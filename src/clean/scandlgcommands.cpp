// The scan dialog's commands and the problem report.

#include <cerrno>
#include <cstring>

#include "app/program.h"
#include "components/fileiterator.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"

namespace velmora {

// Maps the report's Windows path into the prefix and writes the problem text atomically; false
// either when the path has no host counterpart or when the write fails.
bool Program::saveProblemReport() {
    const std::string file = localpath + "problems.log";
    const auto host = platform::hostPath(prefix(), file);
    return host && platform::writeFileAtomically(*host, scandlg->problemText());
}

void Program::reportProblems(const std::string& logText, const std::string& question, bool ask) {
    scandlg->problemsseen = false;
    const std::string file = localpath + "problems.log";
    WriteLog(logText + file);
    // Cleared so that a failed save that leaves errno at zero is logged as the folder not being in
    // the prefix, while a failed write logs its system error.
    errno = 0;
    if (!saveProblemReport()) {
        // Nothing to view then: say so instead of offering the file, and keep the report
        // where the person sees it.
        const int error = errno;
        WriteLog("Could not save the problem report to " + file + ": " +
                 (error ? std::strerror(error) : "its folder is not in the prefix"));
        // This makes detailsText append the whole report, so the text is not lost when the file
        // could not be written.
        scandlg->problemReportUnsaved = true;
        // A quiet run puts the report itself into the message, since it asks nothing; otherwise
        // the message only points to the Details window, and only when asking is allowed.
        if (options.quiet) {
            ui_.information("The problem report could not be saved to " + file + ":\n" +
                            unsavedReportText());
        } else if (ask) {
            ui_.information("The problem report could not be saved to " + file +
                            ". The Details window shows it.");
        }
        return;
    }
    scandlg->problemReportUnsaved = false;
    // Notepad is offered only after a successful save, when asking is allowed and the person
    // agrees; it is started inside the prefix on the same Windows path.
    if (ask && ui_.question(question)) platform::startProgram(prefix(), "notepad " + file);
}

// Both iterators are stopped first in every case; then the caption decides: anything but "&Close"
// means a scan is running and only the interruption is logged, while "&Close" with arguments
// closes the program, and without arguments hides the dialog and gives the main window back.
void Program::CancelBtnClick() {
    cancelled = true;
    FileIterator->Stop();
    filecounter->Stop();
    if (!scandlg) return;
    if (scandlg->cancelcaption == "&Close" && !args.empty()) {
        Close();
        return;
    }
    if (scandlg->cancelcaption != "&Close") {
        WriteLog("Scan Interrupted");
        return;
    }
    mainwindow.enabled = true;
    scandlg->visible = false;
    ui_.scanDialogChanged();
}

// The clean buttons are turned on only for a selected entry not yet cleaned; a selection out of
// range or a name with no clean entry leaves them as they were.
void Program::trojansfoundlistClick() {
    Tscandlg& dlg = *scandlg;
    if (dlg.selected < 0 || dlg.selected >= static_cast<int>(dlg.trojansfoundlist.size())) return;
    const int e = findcleanentry(dlg.trojansfoundlist[dlg.selected]);
    if (e < 0) return;
    const bool enable = !cleanlist.entry[e].cleaned;
    dlg.cleanbtnEnabled = enable;
    dlg.cleanallbtnEnabled = enable;
}

// The found list is locked for the clean, which is bracketed by beginCleanRun and endCleanRun;
// afterwards both clean buttons stay off, and any problems seen are reported with a question.
void Program::cleanbtnClick() {
    Tscandlg& dlg = *scandlg;
    if (dlg.selected < 0 || dlg.selected >= static_cast<int>(dlg.trojansfoundlist.size())) return;
    dlg.foundlistEnabled = false;
    dlg.animating = true;
    dlg.problemsseen = false;
    beginCleanRun();
    cleantrojan(dlg.trojansfoundlist[dlg.selected]);
    endCleanRun();
    dlg.animating = false;
    dlg.foundlistEnabled = true;
    dlg.cleanbtnEnabled = false;
    dlg.cleanallbtnEnabled = false;
    if (dlg.problemsseen) reportCleaningProblems(true);
}

void Program::cleanallbtnClick() {
    Tscandlg& dlg = *scandlg;
    dlg.foundlistEnabled = false;
    dlg.animating = true;
    dlg.problemsseen = false;
    // A copy: cleaning never changes the found list, but the window may during messages.
    const std::vector<std::string> names = dlg.trojansfoundlist;
    beginCleanRun();
    for (const std::string& name : names) {
        cleantrojan(name);
        // Lets the window repaint and answer between trojans.
        processMessages();
    }
    endCleanRun();
    dlg.animating = false;
    dlg.foundlistEnabled = true;
    dlg.cleanbtnEnabled = false;
    dlg.cleanallbtnEnabled = false;
    dlg.detailsbtnEnabled = false;
    // A quiet run reports without asking and then closes the program.
    if (dlg.problemsseen) reportCleaningProblems(!options.quiet);
    if (options.quiet) Close();
}

void Program::reportCleaningProblems(bool ask) {
    reportProblems("There were problems encountered while cleaning, please see ",
                   "There were problems detecting during cleaning, do you wish to view the "
                   "problem log?",
                   ask);
}

// Each entry gives its name, then either " * Cleaned" or the target of each cleaner with id 1, and
// a blank line. An uncleaned entry X with one such target c:\a.exe gives "X\r\n *
// c:\a.exe\r\n\r\n".
std::string Program::detailsText() const {
    std::string text;
    for (const tcleanlistrec& entry : cleanlist.entry) {
        text += entry.name + "\r\n";
        if (entry.cleaned) {
            text += " * Cleaned\r\n";
        } else {
            for (const tcleanrec& item : entry.cleaners) {
                if (item.id == 1) text += " * " + item.target + "\r\n";
            }
        }
        text += "\r\n";
    }
    if (scandlg && scandlg->problemReportUnsaved) {
        text += "The problem report could not be saved:\r\n" + scandlg->problemText();
    }
    return text;
}

// The report's lines joined with LF for a message box; it needs scandlg to be set.
std::string Program::unsavedReportText() const {
    std::string text;
    for (const std::string& line : scandlg->ProblemReport) text += line + "\n";
    return text;
}

// The selected trojan's name, or an empty string when nothing in range is selected.
std::string Program::tinfodbbtnClick() const {
    const Tscandlg& dlg = *scandlg;
    if (dlg.selected < 0 || dlg.selected >= static_cast<int>(dlg.trojansfoundlist.size()))
        return {};
    return dlg.trojansfoundlist[dlg.selected];
}

}  // namespace velmora
