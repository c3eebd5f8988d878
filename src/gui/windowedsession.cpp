#include "gui/windowedsession.h"

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <cstring>

#include "app/program.h"
#include "app/session.h"
#include "gui/help.h"
#include "gui/mainwindow.h"
#include "gui/optionsdialog.h"
#include "gui/pictures.h"
#include "gui/qtui.h"
#include "gui/trojanlistdialog.h"
#include "platform/system.h"
#include "registry/registry.h"
#include "ui/driveclass.h"

namespace velmora::gui {

bool displayAvailable() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // A platform that draws into memory needs no display.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform &&
        (std::strcmp(platform, "offscreen") == 0 || std::strcmp(platform, "minimal") == 0))
        return true;
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

int runWindowedSession(CommandLine& commandLine, int& argc, char** argv) {
    int failure = 0;
    std::optional<WindowsEnvironment> windows;
    const auto prefix = prepareSession(commandLine, argv, failure, windows);
    if (!prefix) return failure;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    // Windows come and go (the splash, the scan dialogs); the program ends by its own close.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(programIcon());

    std::optional<platform::Registry> prefixRegistry;
    platform::Registry& registry = windows ? *windows->registry : prefixRegistry.emplace(*prefix);
    platform::SystemClock clock;
    QtUi ui;
    ProgramSetup setup{*prefix, windows ? windows->localpath : platform::kProgramDirectory,
                       databasePasswordSetting(), commandLine.args};
    Program program(std::move(setup), registry, clock, ui);
    HelpViewer help(ui, defaultHelpDocument());
    MainWindowHooks hooks;
    // The options dialog stores confirmed options itself (and says when it cannot).
    hooks.options = [&](QWidget* parent) {
        runOptionsDialog(program, help, parent);
        return false;
    };
    hooks.trojanList = [&](QWidget* parent) { runTrojanList(program, help, parent); };
    hooks.trojanDb = [&](QWidget* parent, const std::string& name) {
        runTrojanList(program, help, parent, name);
    };
    hooks.help = [&] {
        help.openHelp(HelpTopic::Contents);
        return true;
    };
    MainWindow window(ui, program, std::move(hooks));
    ui.attach(&program, &window);

    const std::string drives = commandLine.drives;
    const std::vector<std::string> dropped = commandLine.dropped;
    QTimer::singleShot(1000, &window, [&] {
        ui.run([&] {
            program.initTimer();
            if (program.ended || program.closeRequested) return;
            // --drop (the desktop's "Open with"): scanned as a drop, which lists the last
            // name first.
            if (!dropped.empty()) {
                program.mdDropFilesFilesDroped({dropped.rbegin(), dropped.rend()});
                return;
            }
            if (drives.empty()) return;
            // --drives: the named rows ticked, then the Scan command, as a person would.
            for (int i = 0; i < static_cast<int>(program.mainwindow.drivescanlist.size()); ++i) {
                const DriveRow& row = program.mainwindow.drivescanlist[i];
                for (const char letter : drives) {
                    if (rowIsDrive(row, std::string(1, letter)))
                        program.mainCommands().drivescanlistClick(i);
                }
            }
            program.Collectfiledata1Click();
        });
        window.refresh();
    });
    const int code = app.exec();
    return ui.ended() ? ui.exitCode() : code;
}

}  // namespace velmora::gui
