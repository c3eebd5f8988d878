// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/windowedsession.h"

#include <QApplication>
#include <QTimer>
#include <memory>

#include "app/program.h"
#include "app/session.h"
#include "gui/help.h"
#include "gui/mainwindow.h"
#include "gui/optionsdialog.h"
#include "gui/pictures.h"
#include "gui/translations.h"
#include "gui/qtui.h"
#include "gui/restorewindow.h"
#include "gui/trojanlistdialog.h"

namespace velmora::gui {

namespace {

class WindowsFrontEnd : public FrontEnd {
  public:
    UiPort& ui() override { return ui_; }

    void attach(Program& program) override {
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
        window_ = std::make_unique<MainWindow>(ui_, program, std::move(hooks));
        ui_.attach(&program, window_.get());
    }

    int run(Program& /*program*/, const std::function<void()>& start) override {
        QTimer::singleShot(1000, window_.get(), [this, start] {
            ui_.run(start);
            window_->refresh();
        });
        const int code = QApplication::exec();
        return ui_.ended() ? ui_.exitCode() : code;
    }

    void detach() override {
        ui_.attach(nullptr, nullptr);
        window_.reset();
        help_.reset();
    }

  private:
    QtUi ui_;
    std::unique_ptr<HelpViewer> help_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace

int runWindowedSession(RunRequest& request, int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    loadTranslations(app);
    // Windows come and go (the splash, the scan dialogs); the program ends by its own close.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(programIcon());
    WindowsFrontEnd frontEnd;
    return runSession(request, argv[0], frontEnd);
}

}  // namespace velmora::gui
