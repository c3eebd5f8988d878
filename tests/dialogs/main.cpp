// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs' tests need a QApplication; without a display they run offscreen.

#include <gtest/gtest.h>

#include <QApplication>

#include "gui/guideadline.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return velmora::test::runAllTestsWithDeadline(std::chrono::seconds(60));
}
