// The scan dialog's commands and the problem report.

#include "app/program.h"
#include "components/fileiterator.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"

namespace velmora {

bool Program::saveProblemReport() {
    const std::string file = localpath + "problems.log";
    const auto host = platform::hostPath(prefix(), file);
    return host && platform::writeFileAtomically(*host, scandlg->problemText());
}

void Program::reportProblems(const std::string& logText, const std::string& question, bool ask) {
    scandlg->problemsseen = false;
    const std::string file = localpath + "problems.log";
    WriteLog(logText + file);
    if (!saveProblemReport()) {
        // Nothing to view then: say so instead of offering the file.
        WriteLog("Could not save the problem report to " + file);
        if (ask) ui_.information("The problem report could not be saved to " + file + ".");
        return;
    }
    if (ask && ui_.question(question)) platform::startProgram(prefix(), "notepad " + file);
}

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

void Program::trojansfoundlistClick() {
    Tscandlg& dlg = *scandlg;
    if (dlg.selected < 0 || dlg.selected >= static_cast<int>(dlg.trojansfoundlist.size())) return;
    const int e = findcleanentry(dlg.trojansfoundlist[dlg.selected]);
    if (e < 0) return;
    const bool enable = !cleanlist.entry[e].cleaned;
    dlg.cleanbtnEnabled = enable;
    dlg.cleanallbtnEnabled = enable;
}

void Program::cleanbtnClick() {
    Tscandlg& dlg = *scandlg;
    if (dlg.selected < 0 || dlg.selected >= static_cast<int>(dlg.trojansfoundlist.size())) return;
    dlg.foundlistEnabled = false;
    dlg.animating = true;
    dlg.problemsseen = false;
    cleantrojan(dlg.trojansfoundlist[dlg.selected]);
    dlg.animating = false;
    dlg.foundlistEnabled = true;
    dlg.cleanbtnEnabled = false;
    dlg.cleanallbtnEnabled = false;
    if (dlg.problemsseen) reportCleaningProblems(true);
}

void Program::cleanallbtnClick() {
    Tscandlg& dlg = *scandlg;
    // Called by itself after a scan too: the scan's own flag then stays as it was.
    const bool wasRunning = commandrunning;
    commandrunning = true;
    dlg.foundlistEnabled = false;
    dlg.animating = true;
    dlg.problemsseen = false;
    // A copy: cleaning never changes the found list, but the window may during messages.
    const std::vector<std::string> names = dlg.trojansfoundlist;
    for (const std::string& name : names) {
        cleantrojan(name);
        processMessages();
    }
    dlg.animating = false;
    dlg.foundlistEnabled = true;
    dlg.cleanbtnEnabled = false;
    dlg.cleanallbtnEnabled = false;
    dlg.detailsbtnEnabled = false;
    commandrunning = wasRunning;
    ui_.scanDialogUpdated(dlg);
    if (dlg.problemsseen) reportCleaningProblems(!options.quiet);
    if (options.quiet) Close();
}

void Program::reportCleaningProblems(bool ask) {
    reportProblems("There were problems encountered while cleaning, please see ",
                   "There were problems detecting during cleaning, do you wish to view the "
                   "problem log?",
                   ask);
}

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
    return text;
}

std::string Program::tinfodbbtnClick() const {
    const Tscandlg& dlg = *scandlg;
    if (dlg.selected < 0 || dlg.selected >= static_cast<int>(dlg.trojansfoundlist.size()))
        return {};
    return dlg.trojansfoundlist[dlg.selected];
}

}  // namespace velmora
