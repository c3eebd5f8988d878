// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/qtui.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>

#include "app/program.h"
#include "gui/coretext.h"
#include "gui/mainwindow.h"
#include "gui/pictures.h"
#include "gui/shutdownwindow.h"
#include "gui/splashwindow.h"
#include "gui/updatewindow.h"

namespace velmora::gui {

QtUi::QtUi() {
    initPictures();
}

QtUi::~QtUi() {
    delete splash_.data();
    delete shutdown_.data();
}

void QtUi::attach(Program* program, MainWindow* mainWindow) {
    program_ = program;
    main_ = mainWindow;
    delete databaseWatch_.data();
    if (!program || !mainWindow) return;
    databaseWatch_ = new QTimer(mainWindow);
    QObject::connect(databaseWatch_, &QTimer::timeout, [this] {
        if (!program_ || inCoreCall() || program_->mainCommands().commandrunning) return;
        run([this] { program_->reloadDatabaseIfChanged(); });
    });
    databaseWatch_->start(5000);
}

void QtUi::run(const std::function<void()>& call) {
    // A call from the event loop lets events through at its first chance.
    if (depth_ == 0) eventsLetThrough_.invalidate();
    ++depth_;
    try {
        call();
    } catch (...) {
        --depth_;
        throw;
    }
    if (--depth_ > 0) return;
    // Actions may start core calls of their own; those queue behind them.
    while (!idleActions_.empty() && depth_ == 0) {
        auto action = std::move(idleActions_.front());
        idleActions_.erase(idleActions_.begin());
        action();
    }
}

void QtUi::whenIdle(std::function<void()> action) {
    if (depth_ == 0) {
        action();
        return;
    }
    idleActions_.push_back(std::move(action));
}

void QtUi::processMessages() {
    // A scan asks every ten files, and a round through the event loop and the display's
    // connection costs about as much as a file even when nothing waits. Letting events
    // through a hundred times a second keeps a click as prompt as a person can tell.
    constexpr qint64 kEventsEveryMs = 10;
    if (eventsLetThrough_.isValid() && !eventsLetThrough_.hasExpired(kEventsEveryMs)) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    eventsLetThrough_.start();
}

QMessageBox::StandardButton QtUi::ask(QMessageBox::Icon icon, const std::string& text,
                                      QMessageBox::StandardButtons buttons) {
    boxes.push_back(text);
    if (!nextAnswers_.empty()) {
        const auto answer = nextAnswers_.front();
        nextAnswers_.pop_front();
        return answer;
    }
    QWidget* parent = QApplication::activeWindow();
    if (!parent) parent = main_;
    QMessageBox box(icon, QStringLiteral("Velmora 3.1"), coreText(text), buttons, parent);
    box.setObjectName(QStringLiteral("messagebox"));
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void QtUi::information(const std::string& text) {
    ask(QMessageBox::Information, text, QMessageBox::Ok);
}

bool QtUi::question(const std::string& text) {
    return ask(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool QtUi::runUpdater(const std::vector<std::string>& command, std::function<void(int)> finished) {
    // The core hears of the end only between its own calls.
    auto* window = new UpdateWindow(
        command,
        [this, finished](int status) {
            whenIdle([this, finished, status] { run([&] { finished(status); }); });
        },
        main_);
    window->show();
    return true;
}

void QtUi::beep() {
    QApplication::beep();
}

void QtUi::statusChanged(bool busy, const std::string& text) {
    if (main_) main_->setstatus(busy, coreText(text));
}

void QtUi::databaseInfoChanged(const std::string& text) {
    if (main_) main_->showDatabaseInfo(coreText(text));
}

namespace {

// The start-up blocks the event loop between its steps: a window it shows must be on the
// screen and painted before the next step begins.
void paintNow(QWidget* window) {
    QElapsedTimer waited;
    waited.start();
    while (window->windowHandle() && !window->windowHandle()->isExposed() &&
           waited.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    window->repaint();
    QCoreApplication::processEvents();
}

}  // namespace

void QtUi::showSplash() {
    if (!splash_) splash_ = new SplashWindow();
    splash_->show();
    paintNow(splash_);
}

void QtUi::splashStatus(const std::string& text) {
    if (!splash_) return;
    splash_->setStatus(coreText(text));
    splash_->repaint();
}

void QtUi::splashProgressMax(int max) {
    if (splash_) splash_->setProgressMax(max);
}

void QtUi::splashStep() {
    if (splash_) splash_->step();
}

void QtUi::closeSplash() {
    if (!splash_) return;
    splash_->close();
    delete splash_.data();
}

void QtUi::showShutdown(bool visible) {
    if (!shutdown_) shutdown_ = new ShutdownWindow();
    if (!visible) return;
    shutdown_->show();
    paintNow(shutdown_);
}

void QtUi::shutdownProgressMax(long long max) {
    if (shutdown_) shutdown_->setProgressMax(max);
}

void QtUi::shutdownProgressStep(long long by) {
    if (shutdown_) shutdown_->step(by);
}

void QtUi::closeShutdown() {
    if (!shutdown_) return;
    shutdown_->close();
    delete shutdown_.data();
}

void QtUi::showMainWindow() {
    if (main_) main_->showFromModel();
}

void QtUi::endProgram(int exitCode) {
    ended_ = true;
    exitCode_ = exitCode;
    closeSplash();
    closeShutdown();
    if (main_) main_->endOfProgram();
    QCoreApplication::exit(exitCode);
}

void QtUi::scanDialogChanged() {
    if (main_) main_->followScanDialogs();
}

void QtUi::scanDialogUpdated(const Tscandlg& dialog) {
    if (main_) main_->followScanDialog(dialog);
}

void QtUi::mainWindowChanged() {
    if (main_) main_->refresh();
}

void QtUi::closeMainWindow() {
    // After the current event: the call that asked may still be using the window.
    if (main_)
        QTimer::singleShot(0, main_, [this] {
            if (main_) main_->close();
        });
}

bool QtUi::minimized() const {
    return main_ && main_->isMinimized();
}

}  // namespace velmora::gui
