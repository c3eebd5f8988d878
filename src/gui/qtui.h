// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The UI port of the windowed program: message boxes, the splash and shutdown windows, and
// the change notices that keep each window in step with its model.

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "gui/shutdownwindow.h"
#include "gui/splashwindow.h"
#include "ui/uiport.h"

namespace velmora {
class Program;
}

namespace velmora::gui {

class MainWindow;

class QtUi : public UiPort {
  public:
    QtUi();
    ~QtUi() override;

    void attach(Program* program, MainWindow* mainWindow);
    // A new session begins on the same windows' port: the last one's end is forgotten.
    void beginSession() {
        ended_ = false;
        exitCode_ = 0;
    }
    Program* program() const { return program_; }

    // Runs a core call from a window. Windows closed while a call runs are closed once
    // the outermost call has returned, so no window goes under a running core call.
    void run(const std::function<void()>& call);
    bool inCoreCall() const { return depth_ > 0; }
    // Runs `action` after the outermost core call (at once when none runs).
    void whenIdle(std::function<void()> action);

    // Test seam: answers for the next message boxes, taken in order instead of showing a
    // box (Ok for an information box, Yes or No for a question).
    void setNextAnswer(QMessageBox::StandardButton answer) { nextAnswers_.push_back(answer); }
    // Every box text shown or answered, in order.
    std::vector<std::string> boxes;

    void processMessages() override;
    void information(const std::string& text) override;
    bool question(const std::string& text) override;
    void beep() override;
    void statusChanged(bool busy, const std::string& text) override;
    void databaseInfoChanged(const std::string& text) override;
    void showSplash() override;
    void splashStatus(const std::string& text) override;
    void splashProgressMax(int max) override;
    void splashStep() override;
    void closeSplash() override;
    void showShutdown(bool visible) override;
    void shutdownProgressMax(long long max) override;
    void shutdownProgressStep(long long by) override;
    void closeShutdown() override;
    void showMainWindow() override;
    void endProgram(int exitCode) override;
    void scanDialogChanged() override;
    void scanDialogUpdated(const Tscandlg& dialog) override;
    void mainWindowChanged() override;
    void closeMainWindow() override;
    bool minimized() const override;
    bool runUpdater(const std::vector<std::string>& command,
                    std::function<void(int)> finished) override;
    void logLine(const std::string&) override {}

    bool ended() const { return ended_; }
    int exitCode() const { return exitCode_; }
    SplashWindow* splash() const { return splash_; }
    ShutdownWindow* shutdown() const { return shutdown_; }

  private:
    // Looks every few seconds whether the database file changed (an update by the timer, a
    // package upgrade) and loads it again while no command runs.
    QPointer<QTimer> databaseWatch_;
    QMessageBox::StandardButton ask(QMessageBox::Icon icon, const std::string& text,
                                    QMessageBox::StandardButtons buttons);

    Program* program_ = nullptr;
    QPointer<MainWindow> main_;
    QPointer<SplashWindow> splash_;
    QPointer<ShutdownWindow> shutdown_;
    std::deque<QMessageBox::StandardButton> nextAnswers_;
    std::vector<std::function<void()>> idleActions_;
    int depth_ = 0;
    // When processMessages() last let events through within the outermost core call.
    QElapsedTimer eventsLetThrough_;
    bool ended_ = false;
    int exitCode_ = 0;
};

}  // namespace velmora::gui
