// SPDX-License-Identifier: GPL-3.0-or-later
// The updater's window running the real velmora-update, and a program that ends when the
// test says so, for what the window does at the end.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <fstream>

#include <sys/stat.h>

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
    // Active, so that the focus is where a person's keys go.
    showActive(window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return status >= 0; }, 20000));
    qunsetenv("VELMORA_TRUSTED_KEYS");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(window->stageText(), "The update failed.");
    EXPECT_TRUE(window->resultText().startsWith("No trusted key is installed"))
        << window->resultText().toStdString();
    QPushButton* button = window->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName(), "Close");
    // The result line takes the focus first; once the updater ends, Close has it.
    EXPECT_TRUE(button->hasFocus());
    button->click();
    QTest::qWait(10);
}

// Where a person had put the focus while the updater ran, Close takes it at the end, so that
// Enter or Space closes the window.
TEST_F(UpdateWindowTest, CloseTakesTheFocusWhenTheUpdaterEnds) {
    // An updater that ends when the test says so, with an error.
    const auto gate = env.base() / "gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    int status = -1;
    auto* window = new gui::UpdateWindow(
        {"/bin/sh", "-c", "echo 'error The mirror is not there.'; read line < \"$0\"; exit 2",
         gate.string()},
        [&status](int code) { status = code; });
    showActive(window);
    QLabel* line = nullptr;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->textInteractionFlags() & Qt::TextSelectableByKeyboard) line = label;
    }
    ASSERT_NE(line, nullptr);
    line->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->hasFocus(); }, 5000));
    ASSERT_EQ(status, -1);
    // The end.
    std::ofstream(gate) << "go\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return status >= 0; }, 20000));
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(window->findChild<QPushButton*>()->hasFocus());
    window->close();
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
