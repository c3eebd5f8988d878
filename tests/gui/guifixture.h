// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program with its real windows on a test prefix; message boxes are answered ahead.

#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "gui/mainwindow.h"
#include "gui/qtui.h"
#include "platform/system.h"
#include "registry/registry.h"
#include "support/testdatabase.h"
#include "support/testprefix.h"

namespace velmora::test {

class GuiTest : public ::testing::Test {
  protected:
    GuiTest();
    ~GuiTest() override;

    void installDatabase(const std::vector<TestTrojan>& trojans);
    // The program and its main window, after the start-up sequence.
    gui::MainWindow& start(const RunRequest& request = {});
    std::vector<std::string> logLines() const;
    // Lets posted events (deferred deletes included) run.
    static void settle();

    template <typename T>
    T* find(const QObject* in, const char* name) {
        T* found = in->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    TestPrefix env;
    platform::Registry registry;
    platform::ManualClock clock;
    gui::QtUi ui;
    gui::MainWindowHooks hooks;
    std::unique_ptr<Program> program;
    std::unique_ptr<gui::MainWindow> window;
};

}  // namespace velmora::test
