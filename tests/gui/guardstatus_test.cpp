// SPDX-License-Identifier: GPL-3.0-or-later
// The main window follows the guard of its prefix: a line in the status bar while one runs,
// its finds in the details.

#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <optional>

#include "desktop/guardlock.h"
#include "guard/guardfinds.h"
#include "gui/detailsdialog.h"
#include "guifixture.h"

namespace velmora::test {
namespace {

using ::testing::HasSubstr;

class GuardStatusTest : public GuiTest {};

TEST_F(GuardStatusTest, TheGuardsFindsShowWhileItRuns) {
    installDatabase({});
    gui::MainWindow& w = start();
    auto* line = find<QLabel>(&w, "guardstatus");
    auto* finds = find<QAction>(&w, "GuardFinds1");
    EXPECT_TRUE(line->isHidden());
    EXPECT_FALSE(finds->isEnabled());

    // A guard starts on the prefix: it holds the lock and empties its finds.
    std::optional<desktop::GuardLock> lock(env.root());
    ASSERT_TRUE(lock->held());
    const auto file = guardFindsFile(env.root());
    ASSERT_TRUE(clearGuardFinds(file));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !line->isHidden(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->text().endsWith("nothing found."); }, 5000))
        << line->text().toStdString();

    ASSERT_TRUE(appendGuardFind(file, {1'800'000'000, "Evil-Test", "D:\\Downloads\\setup.exe"}));
    ASSERT_TRUE(appendGuardFind(file, {1'800'000'060, "Other-Test", "C:\\x.exe"}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return line->text().startsWith("Guard: 2 trojans found since "); }, 5000))
        << line->text().toStdString();
    EXPECT_EQ(line->toolTip(), "The last: Other-Test in C:\\x.exe");
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
    EXPECT_TRUE(finds->isEnabled());
    // Both lines fit beside each other.
    auto* status = find<QLabel>(&w, "statustext");
    EXPECT_LE(status->geometry().right(), line->geometry().left());

    QString details;
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<gui::Tdetails*>(QApplication::activeModalWidget());
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->windowTitle(), "Guard Finds");
        details = find<QPlainTextEdit>(open, "Memo1")->toPlainText();
        find<QPushButton>(open, "closebtn")->click();
    });
    finds->trigger();
    EXPECT_THAT(details.toStdString(), HasSubstr("Evil-Test found in D:\\Downloads\\setup.exe\n"));
    EXPECT_THAT(details.toStdString(), HasSubstr("Other-Test found in C:\\x.exe"));

    // The guard ends: the line goes.
    lock.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->isHidden(); }, 5000));
    EXPECT_FALSE(finds->isEnabled());
}

}  // namespace
}  // namespace velmora::test
