#pragma once
// How the core reaches the person: the Qt windows implement this, and a headless
// implementation serves quiet runs and the tests.

#include <string>

namespace velmora {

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

    // One line of the session log, as written (quiet runs print it).
    virtual void logLine(const std::string& line) = 0;
};

}  // namespace velmora
