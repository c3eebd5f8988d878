// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The UI port of runs without windows: quiet command-line runs and the tests. What a message
// box would say, and each session-log line, goes to the given stream when one is given; each
// problem block also goes to the second stream.

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ui/uiport.h"

namespace velmora {

class HeadlessUi : public UiPort {
  public:
    explicit HeadlessUi(std::ostream* out = nullptr, std::ostream* problems = nullptr)
        : out_(out), problems_(problems) {}

    void processMessages() override {
        ++messagesProcessed;
        if (onProcessMessages) onProcessMessages();
    }
    void information(const std::string& text) override;
    bool question(const std::string& text) override;
    void beep() override { ++beeps; }
    void statusChanged(bool busy, const std::string& text) override;
    void databaseInfoChanged(const std::string& text) override { databaseInfo = text; }
    void showSplash() override { splashShown = true; }
    void splashStatus(const std::string& text) override { splashText = text; }
    void splashProgressMax(int max) override { splashMax = max; }
    void splashStep() override { ++splashPosition; }
    void closeSplash() override { splashShown = false; }
    void showMainWindow() override { mainWindowShown = true; }
    void endProgram(int code) override {
        ended = true;
        exitCode = code;
    }
    void showShutdown(bool visible) override { shutdownShown = visible; }
    void shutdownProgressMax(long long max) override { shutdownMax = max; }
    void shutdownProgressStep(long long by) override { shutdownPosition += by; }
    void closeShutdown() override { shutdownShown = false; }
    void scanDialogChanged() override { ++scanDialogChanges; }
    void scanDialogUpdated(const Tscandlg& dialog) override;
    void mainWindowChanged() override { ++mainWindowChanges; }
    bool minimized() const override { return false; }
    void logLine(const std::string& line) override;
    void problemRecorded(const std::vector<std::string>& lines) override;

    // What happened, for the tests.
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool answer = true;  // the answer every question gets
    // Runs each time messages are let through: time passing in a test.
    std::function<void()> onProcessMessages;
    int beeps = 0;
    long messagesProcessed = 0;
    bool busy = false;
    std::string status;
    std::string databaseInfo;
    bool splashShown = false;
    std::string splashText;
    int splashMax = 0;
    int splashPosition = 0;
    bool mainWindowShown = false;
    bool ended = false;
    int scanDialogChanges = 0;
    int mainWindowChanges = 0;
    bool shutdownShown = false;
    long long shutdownMax = 0;
    long long shutdownPosition = 0;
    int exitCode = 0;

    // The host path of a Windows path, for the problem lines: set by quiet runs, so that a
    // person can open what a problem names.
    std::function<std::optional<std::string>(const std::string&)> hostPathOf;
    // Where the one self-updating progress line of a scan goes (a terminal only), and how
    // wide it may be.
    std::ostream* progressOut = nullptr;
    int progressColumns = 80;
    // Erases the progress line, if one is shown.
    void clearProgress();

  private:
    std::ostream* out_;
    std::ostream* problems_;
    bool progressShown_ = false;
    bool scanning_ = false;
    std::chrono::steady_clock::time_point scanStart_{};
    std::chrono::steady_clock::time_point lastDrawn_{};
};

// The progress line of a scan: "1200 of 5000 files, 400 files/s, 0:09 left, C:\windows".
std::string progressLine(long done, long total, double seconds, const std::string& item,
                         size_t width);

}  // namespace velmora
