// SPDX-License-Identifier: GPL-3.0-or-later
// The updater's window running the real velmora-update.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "dialogfixture.h"
#include "gui/updatewindow.h"

namespace velmora::test {
namespace {

class UpdateWindowTest : public DialogTest {};

TEST_F(UpdateWindowTest, ShowsTheUpdatersResultInOneSentence) {
    // A mirror folder with nothing in it, and no trusted key: the updater refuses at once.
    const auto keys = env.makeFolder("keys");
    qputenv("VELMORA_TRUSTED_KEYS", QByteArray::fromStdString(keys.string()));
    int status = -1;
    auto* window = new gui::UpdateWindow(
        {std::string(VELMORA_BINARY_DIR) + "/velmora-update", "--prefix", env.root().string()},
        [&status](int code) { status = code; });
    window->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return status >= 0; }, 20000));
    qunsetenv("VELMORA_TRUSTED_KEYS");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(window->stageText(), "The update failed.");
    EXPECT_TRUE(window->resultText().startsWith("No trusted key is installed"))
        << window->resultText().toStdString();
    QPushButton* button = window->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName(), "Close");
    EXPECT_TRUE(button->hasFocus() || !window->isActiveWindow());
    button->click();
    QTest::qWait(10);
}

TEST_F(UpdateWindowTest, SaysWhenTheUpdaterCannotBeStarted) {
    int status = -1;
    auto* window = new gui::UpdateWindow({"/nonexistent/velmora-update"},
                                         [&status](int code) { status = code; });
    window->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return status >= 0; }, 5000));
    EXPECT_EQ(status, 2);
    EXPECT_EQ(window->resultText(),
              "The updater /nonexistent/velmora-update could not be started.");
    window->close();
}

}  // namespace
}  // namespace velmora::test
