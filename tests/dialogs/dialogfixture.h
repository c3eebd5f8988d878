// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A program object on a test prefix for the dialogs, with the help opener replaced, and the
// habits of the window tests: widgets found by object name, modal dialogs driven from a
// timer once they are up.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "gui/help.h"
#include "settings/options.h"
#include "support/programfixture.h"

namespace velmora::test {

class DialogTest : public ProgramFixture {
  protected:
    DialogTest()
        : help(ui, std::string(VELMORA_SOURCE_DIR) + "/data/help/velmora.html",
               [this](const QUrl& url) {
                   opened.push_back(url);
                   return true;
               }) {
        makeProgram();
        program->loadOptions();
    }

    // The child of `parent` with this object name; fails the test when there is none.
    template <class T>
    static T* child(QWidget* parent, const char* name) {
        T* found = parent->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Shows the window as the active one, so that its shortcuts (F1) act.
    static void showActive(QWidget* window) {
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // Runs `act` once the modal dialog named `name` is the active one: call it before the
    // action that opens the dialog and blocks in its exec().
    static void onModal(const char* name, std::function<void(QWidget*)> act, int tries = 200) {
        QTimer::singleShot(5, [name, act, tries] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->objectName() == name) {
                act(modal);
            } else if (tries > 0) {
                onModal(name, act, tries - 1);
            } else {
                ADD_FAILURE() << "no modal dialog " << name;
                if (modal) modal->close();
            }
        });
    }

    std::vector<QUrl> opened;
    gui::HelpViewer help;
};

}  // namespace velmora::test
