// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the core reaches the person: the Qt windows implement this, and a headless
// implementation serves quiet runs and the tests.

#include <functional>
#include <string>
#include <vector>

namespace velmora {

struct Tscandlg;

class UiPort {
  public:
    virtual ~UiPort() = default;

    // Lets the windows repaint and their buttons act (Stop, Clean) in the middle of work.
    virtual void processMessages() = 0;
    // A plain information box with an OK button.
    virtual void information(const std::string& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool question(const std::string& text) = 0;
    virtual void beep() = 0;

    // The main window's status text and its busy and ready lights.
    virtual void statusChanged(bool busy, const std::string& text) = 0;
    // The main window's database line.
    virtual void databaseInfoChanged(const std::string& text) = 0;

    // The splash window, shown only in interactive start-ups.
    virtual void showSplash() = 0;
    virtual void splashStatus(const std::string& text) = 0;
    virtual void splashProgressMax(int max) = 0;
    virtual void splashStep() = 0;
    virtual void closeSplash() = 0;

    // The shutdown window of the log maintenance; shown only when `visible`.
    virtual void showShutdown(bool visible) = 0;
    virtual void shutdownProgressMax(long long max) = 0;
    virtual void shutdownProgressStep(long long by) = 0;
    virtual void closeShutdown() = 0;

    // The main window appears (interactive runs), or the program is to end: the windows
    // close and the message loop stops.
    virtual void showMainWindow() = 0;
    virtual void endProgram(int exitCode) = 0;

    // The scan dialog was made anew, shown or closed: the windows follow the model.
    virtual void scanDialogChanged() = 0;
    // What one scan dialog shows changed (texts, gauges, buttons, found list): the window of
    // that dialog, current or earlier, follows its model.
    virtual void scanDialogUpdated(const Tscandlg& /*dialog*/) {}
    // What the main window shows changed (drive rows, ticks, enabled).
    virtual void mainWindowChanged() {}
    // Close(): the main window is asked to close; its close query and close follow.
    virtual void closeMainWindow() {}
    // The application is minimised (folder texts are then not updated).
    virtual bool minimized() const = 0;

    // The updater's window: runs the updater's command (its arguments given, --machine added
    // by the window) and shows what it does; `finished` is called with its exit status once
    // it ended. False when there are no windows: the caller starts it by itself.
    virtual bool runUpdater(const std::vector<std::string>& /*command*/,
                            std::function<void(int)> /*finished*/) {
        return false;
    }

    // One line of the session log, as written (quiet runs print it).
    virtual void logLine(const std::string& line) = 0;
    // A problem block as the scan dialog records it (quiet runs print it on standard error;
    // the windows show the report at the end of the run instead).
    virtual void problemRecorded(const std::vector<std::string>& /*lines*/) {}
};

}  // namespace velmora
