// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the options dialog (every page), the two ignore-list editors and the trojan
// list, for checking the windows by eye: velmora_dialog_shots OUTDIR (scripts/dialog-shots.sh
// runs it under Xvfb). The trojan list shows the shipped database.

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <filesystem>
#include <iostream>

#include "app/program.h"
#include "gui/addignore.h"
#include "gui/editignore.h"
#include "gui/help.h"
#include "gui/optionsdialog.h"
#include "gui/trojanlistdialog.h"
#include "platform/system.h"
#include "qdb/dbpassword.h"
#include "registry/registry.h"
#include "support/testprefix.h"
#include "ui/headlessui.h"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

// Shows the window and runs the event loop five rounds so that layout and painting settle before
// the grab. It then saves the picture to `file`, prints whether that worked and hides the window
// again, returning false only when the image could not be written.
bool save(QWidget& window, const fs::path& file) {
    window.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const bool ok = window.grab().save(QString::fromStdString(file.string()));
    std::cout << (ok ? "wrote " : "could not write ") << file.string() << '\n';
    window.hide();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Exactly one argument, the output folder, is taken; any other count prints the usage and ends
    // with status 2.
    if (argc != 2) {
        std::cerr << "usage: velmora_dialog_shots OUTDIR\n";
        return 2;
    }
    const fs::path out = argv[1];
    // create_directories makes any missing parent folders and does nothing when the folder is
    // already there.
    fs::create_directories(out);

    // The dialogs run against a test prefix; the database from the build tree is copied into its
    // program folder, so the trojan list shows real entries.
    test::TestPrefix env;
    fs::copy_file(fs::path(VELMORA_BINARY_DIR) / "data" / "velmora.vdb",
                  env.host(std::string(platform::kProgramDirectory) + "velmora.vdb"));
    // A proxy server is written to the user's internet settings before the options are loaded.
    env.setRegistryString(platform::RegRoot::CurrentUser, kInternetSettingsKey, "ProxyServer",
                          "proxy.example.net:3128");
    platform::Registry registry(env.prefix());
    platform::SystemClock clock;
    HeadlessUi ui;
    Program program({env.prefix(), platform::kProgramDirectory, kDefaultDatabasePassword, {}},
                    registry, clock, ui);
    program.loadOptions();
    // The loaded options are changed to hold three ignore entries and a proxy, so the ignore
    // editors and option pages have something to show.
    optionsrec shown = program.options();
    shown.ignore = {"*.txt", "*.doc", "c:\\games\\"};
    shown.proxy.useproxy = true;
    shown.proxy.proxyaddress = "proxy.lan";
    program.changeOptions(shown);
    // Without the database the trojan list would be empty, so the run ends with 1 instead.
    if (!program.LoadDatabase()) {
        std::cerr << "the shipped database did not load\n";
        return 1;
    }
    // The opener accepts every address and opens nothing.
    gui::HelpViewer help(ui, gui::defaultHelpDocument(), [](const QUrl&) { return true; });

    bool ok = true;
    gui::OptionsDialog options(program, help);
    auto* pages = options.findChild<QTabWidget*>("PageControl1");
    // One name per tab, in tab order, giving options-general.png, options-scanning.png and so on.
    const char* names[] = {"general", "scanning", "cleaning", "logging", "update"};
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        // `ok &=` keeps false once any picture fails, while the rest are still written.
        ok &= save(options, out / ("options-" + std::string(names[i]) + ".png"));
    }

    OptionsDlgModel& model = options.model();
    gui::AddIgnoreDialog add(program, model, help);
    // The entry is filled so the picture shows a typed file type.
    add.entry()->setText("*.bak");
    ok &= save(add, out / "add-file-type.png");
    // itemindex is set on the shared model before the edit dialog is built from it.
    model.itemindex = 1;
    gui::EditIgnoreDialog edit(program, model, help);
    ok &= save(edit, out / "edit-file-type.png");

    gui::TrojanListDialog tlist(program, help);
    // Searching for the first database name chooses a row and shows its description; an empty
    // table searches for the empty string.
    tlist.search(program.trojans().count() > 0 ? program.trojans().trojan[0].name : "");
    ok &= save(tlist, out / "trojan-list.png");
    // Ends with 0 only when every picture was written.
    return ok ? 0 : 1;
}
