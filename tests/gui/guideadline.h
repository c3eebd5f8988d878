// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A deadline for every window test: one still waiting past it (a message box nobody answers,
// a dialog that never opens) fails, saying what was open, and its dialogs are closed and its
// event loops left until it ends, instead of hanging the run. The bound only ends a fault;
// no test is timed by it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <string>

namespace velmora::test {

class GuiDeadline : public ::testing::EmptyTestEventListener {
  public:
    explicit GuiDeadline(std::chrono::milliseconds bound) : bound_(bound) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { expire(); });
    }
    void OnTestStart(const ::testing::TestInfo&) override {
        expired_ = false;
        timer_.start(bound_);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { timer_.stop(); }

  private:
    void expire() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!expired_) {
            expired_ = true;
            ADD_FAILURE() << "the test still waits after " << bound_.count() / 1000 << " s; "
                          << (modal ? "open: " + modal->objectName().toStdString() + " \"" +
                                          modal->windowTitle().toStdString() + "\""
                                    : std::string("no dialog open"));
            timer_.start(std::chrono::milliseconds(100));
        }
        if (modal) modal->close();
        QCoreApplication::exit(1);
    }

    std::chrono::milliseconds bound_;
    QTimer timer_;
    bool expired_ = false;
};

// RUN_ALL_TESTS() with the deadline on every test; the QApplication must be there.
inline int runAllTestsWithDeadline(std::chrono::milliseconds bound) {
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    auto* deadline = new GuiDeadline(bound);
    listeners.Append(deadline);
    const int result = RUN_ALL_TESTS();
    // Its timer goes while the application is still there.
    delete listeners.Release(deadline);
    return result;
}

}  // namespace velmora::test
