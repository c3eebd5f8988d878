// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A run with windows: the application object, the windows as the session's front end, and
// the start-up sequence one second after the main window was made. File > Open prefix...
// and Open Windows installation... end the session in order and start the next one on the
// chosen environment.

#include <filesystem>
#include <memory>
#include <optional>

#include "app/runrequest.h"
#include "app/session.h"
#include "gui/qtui.h"

namespace velmora::gui {

class HelpViewer;
class MainWindow;

class WindowsFrontEnd : public FrontEnd {
  public:
    // `dataFolder` gives a new prefix its database; `recentFile` keeps the environments
    // opened.
    WindowsFrontEnd(std::optional<std::filesystem::path> dataFolder,
                    std::filesystem::path recentFile);
    ~WindowsFrontEnd() override;

    UiPort& ui() override { return ui_; }
    QtUi& qtUi() { return ui_; }
    MainWindow* mainWindow() const { return window_.get(); }
    void attach(Program& program) override;
    int run(Program& program, const std::function<void()>& start) override;
    void detach() override;
    std::optional<NextSession> nextSession() override;

    // Makes the environment of `request` ready and, when it is, ends this session for it;
    // otherwise says why and this session goes on.
    void open(RunRequest request);

  private:
    QtUi ui_;
    std::optional<std::filesystem::path> dataFolder_;
    std::filesystem::path recentFile_;
    std::unique_ptr<HelpViewer> help_;
    std::unique_ptr<MainWindow> window_;
    std::optional<NextSession> next_;
    bool started_ = false;
};

int runWindowedSession(RunRequest& request, int& argc, char** argv);

}  // namespace velmora::gui
