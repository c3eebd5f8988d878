// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/windowedsession.h"

#include <QApplication>
#include <QTimer>
#include <memory>

#include "app/program.h"
#include "gui/help.h"
#include "gui/mainwindow.h"
#include "gui/openenvironment.h"
#include "gui/optionsdialog.h"
#include "gui/pictures.h"
#include "gui/restorewindow.h"
#include "gui/translations.h"
#include "gui/trojanlistdialog.h"

namespace velmora::gui {

WindowsFrontEnd::WindowsFrontEnd(std::optional<std::filesystem::path> dataFolder,
                                 std::filesystem::path recentFile)
    : dataFolder_(std::move(dataFolder)), recentFile_(std::move(recentFile)) {}

WindowsFrontEnd::~WindowsFrontEnd() = default;

void WindowsFrontEnd::attach(Program& program) {
    // `help_` is made before the hooks that dereference it. The hooks hold `program` by reference,
    // so they are only valid until detach.
    help_ = std::make_unique<HelpViewer>(ui_, defaultHelpDocument());
    MainWindowHooks hooks;
    // The options dialog stores confirmed options itself (and says when it cannot).
    hooks.options = [&program, this](QWidget* parent) {
        runOptionsDialog(program, *help_, parent);
    };
    hooks.restore = [&program, this](QWidget* parent) {
        runRestoreWindow(program, *help_, parent);
    };
    hooks.trojanList = [&program, this](QWidget* parent) {
        runTrojanList(program, *help_, parent);
    };
    hooks.trojanDb = [&program, this](QWidget* parent, const std::string& name) {
        runTrojanList(program, *help_, parent, name);
    };
    hooks.help = [this](HelpTopic topic) {
        help_->openHelp(topic);
        return true;
    };
    hooks.open = [this](RunRequest request) { open(std::move(request)); };
    hooks.recent = [this] { return loadRecentEnvironments(recentFile_); };
    window_ = std::make_unique<MainWindow>(ui_, program, std::move(hooks));
    // This ties the UI port to this session's program and window; detach undoes it first.
    ui_.attach(&program, window_.get());
}

int WindowsFrontEnd::run(Program& program, const std::function<void()>& start) {
    ui_.beginSession();
    // An environment opened from the menu starts at once: its person is waiting.
    QTimer::singleShot(started_ ? 0 : 1000, window_.get(), [this, &program, start] {
        ui_.run(start);
        // Nothing is remembered for a program that has already ended; a failed write is only
        // logged.
        if (!program.hasEnded() && !rememberEnvironment(recentFile_, environmentOf(program))) {
            program.WriteLog("The list of recent environments could not be stored in " +
                             recentFile_.string());
        }
        // The window may already be gone when `start` returns, hence the check.
        if (window_) window_->refresh();
    });
    started_ = true;
    const int code = QApplication::exec();
    // The code the UI session ended with wins over the event loop's own.
    return ui_.ended() ? ui_.exitCode() : code;
}

void WindowsFrontEnd::detach() {
    // The port lets go first, so no UI call can reach the window while it is destroyed. The window
    // goes before the help viewer its hooks use.
    ui_.attach(nullptr, nullptr);
    window_.reset();
    help_.reset();
}

std::optional<NextSession> WindowsFrontEnd::nextSession() {
    std::optional<NextSession> next = std::move(next_);
    // Moving out of an optional leaves it engaged, so the reset is needed for a second call to
    // return nothing.
    next_.reset();
    return next;
}

void WindowsFrontEnd::open(RunRequest request) {
    PreparedEnvironment prepared = prepareEnvironment(request, dataFolder_);
    if (!prepared.environment) {
        ui_.information("The environment could not be opened: " + prepared.error);
        return;
    }
    // `next_` is set before the window closes, so nextSession finds the new environment once run
    // returns.
    next_ = NextSession{std::move(request), std::move(*prepared.environment)};
    // The running session ends as a close ends it: its log closes with its last line and
    // the window keeps its place.
    if (window_) window_->close();
}

int runWindowedSession(RunRequest& request, int& argc, char** argv) {
    // The application object lives on this stack frame and outlasts every session runSession runs.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    loadTranslations(app);
    // Windows come and go (the splash, the scan dialogs); the program ends by its own close.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(programIcon());
    WindowsFrontEnd frontEnd(runningDataFolder(argv[0]), recentEnvironmentsFile());
    return runSession(request, argv[0], frontEnd);
}

}  // namespace velmora::gui
