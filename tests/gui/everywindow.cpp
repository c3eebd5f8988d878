// SPDX-License-Identifier: GPL-3.0-or-later
#include "everywindow.h"

#include <QWidget>

#include "gui/aboutwindow.h"
#include "gui/addignore.h"
#include "gui/cleanpreview.h"
#include "gui/detailsdialog.h"
#include "gui/editignore.h"
#include "gui/optionsdialog.h"
#include "gui/restorewindow.h"
#include "gui/scandialog.h"
#include "gui/shutdownwindow.h"
#include "gui/splashwindow.h"
#include "gui/trojanlistdialog.h"

namespace velmora::test {

EveryWindowTest::EveryWindowTest()
    : help(ui, env.base() / "nohelp.html", [](const QUrl&) { return true; }) {}

EveryWindowTest::~EveryWindowTest() {
    // This body runs before ~GuiTest resets the main window and program, so the dialogs built on
    // *program go first.
    owned.clear();
}

std::vector<QWidget*> EveryWindowTest::openEveryWindow() {
    // The one trojan's fingerprint is taken from the text "alpha", the same content written to
    // D:\alpha.exe, so dropping that file gives a scan with a find.
    installDatabase({{"Backdoor.Alpha", {fingerprintOf("alpha")}, {"1,x"}}});
    const auto d = env.mapDrive('d');
    writeHostFile(d / "alpha.exe", "alpha");
    gui::MainWindow& w = start();
    w.mdDropFilesFilesDroped({d / "alpha.exe"});
    std::vector<QWidget*> windows{&w};
    // The scan dialog is a child of the main window, looked up by object name; if the drop opened
    // none, the list simply goes without it.
    if (auto* scan = w.findChild<gui::ScanDialog*>(QStringLiteral("scandlg")))
        windows.push_back(scan);
    // Each window built here is owned by `owned` and freed with the fixture, so the returned raw
    // pointers are valid only until then.
    const auto keep = [&](QWidget* window) {
        owned.emplace_back(window);
        windows.push_back(window);
    };
    keep(new gui::Tdetails(QString::fromStdString(program->scanCommands().detailsText())));
    keep(new gui::TrojanListDialog(*program, help));
    keep(new gui::OptionsDialog(*program, help));
    keep(new gui::RestoreWindow(*program, help));
    keep(new gui::CleanPreview(program->scanCommands().plannedClean(true)));
    keep(new gui::AddIgnoreDialog(*program, optionsModel, help));
    keep(new gui::EditIgnoreDialog(*program, optionsModel, help));
    keep(new gui::Tabout);
    keep(new gui::SplashWindow);
    keep(new gui::ShutdownWindow);
    return windows;
}

}  // namespace velmora::test
