// SPDX-License-Identifier: GPL-3.0-or-later
// The window tests drive real widgets; without a display they draw into memory.

#include <gtest/gtest.h>

#include <QApplication>

#include "gui/translations.h"
#include "guideadline.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The language of the environment, as the program takes it (LANGUAGE=de runs German).
    velmora::gui::loadTranslations(app);
    return velmora::test::runAllTestsWithDeadline(std::chrono::seconds(60));
}
