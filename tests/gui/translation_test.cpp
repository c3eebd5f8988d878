// SPDX-License-Identifier: GPL-3.0-or-later
// The German translation is built, found and shown: captions of the windows and the texts
// the core hands them.

#include <gmock/gmock.h>

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QToolButton>
#include <QTranslator>

#include "gui/coretext.h"
#include "gui/translations.h"
#include "guifixture.h"

namespace velmora::test {
namespace {

// Installs the German translation for one test and takes it out again.
class GermanTest : public GuiTest {
  protected:
    void SetUp() override {
        before_ = QApplication::instance()->findChildren<QTranslator*>().size();
        gui::loadTranslations(*QApplication::instance(),
                              QLocale(QLocale::German, QLocale::Germany));
        added_ = QApplication::instance()->findChildren<QTranslator*>().mid(before_);
        ASSERT_FALSE(added_.isEmpty()) << "no German translation was found";
    }
    void TearDown() override {
        for (QTranslator* translator : added_) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }

  private:
    qsizetype before_ = 0;
    QList<QTranslator*> added_;
};

TEST_F(GermanTest, CoreTextsComeInGermanWithTheirParts) {
    EXPECT_EQ(gui::coreText("Ready."), QStringLiteral("Bereit."));
    EXPECT_EQ(gui::coreText("A clean of 2026-12-13 10:00:00 was interrupted. Finish it now?"),
              QStringLiteral("Eine Bereinigung vom 2026-12-13 10:00:00 wurde unterbrochen. "
                             "Jetzt abschließen?"));
    EXPECT_EQ(gui::coreText("2 files, 1 key"), QStringLiteral("2 Dateien, 1 Schlüssel"));
    // The guard's line in the status bar.
    EXPECT_EQ(gui::coreText("Guard: 2 trojans found since 10:00"),
              QStringLiteral("Wächter: 2 Trojaner gefunden seit 10:00"));
    // A name that only looks like a known text inside a message stays as it is.
    EXPECT_EQ(gui::coreText("The log file Ready. does not exist."),
              QStringLiteral("Die Protokolldatei Ready. gibt es nicht."));
    // What no entry knows is shown as it came.
    EXPECT_EQ(gui::coreText("C:\\windows\\system32\\kernel32.dll"),
              QStringLiteral("C:\\windows\\system32\\kernel32.dll"));
}

TEST_F(GermanTest, MainWindowShowsGermanMenusAndButtons) {
    installDatabase({{"One", {fingerprintOf("one")}}});
    gui::MainWindow& shown = start();
    QStringList menus;
    for (QAction* action : shown.menuBar()->actions()) menus << action->text();
    EXPECT_THAT(menus.join(QLatin1Char(' ')).toStdString(), ::testing::HasSubstr("&Datei"));
    if (auto* scan = find<QToolButton>(&shown, "Collectfiledata1Btn")) {
        EXPECT_EQ(scan->text(), QStringLiteral("&Suchen"));
    }
    // The status line the core sets once the database is loaded.
    if (auto* status = find<QLabel>(&shown, "statustext")) {
        EXPECT_EQ(status->text(), QStringLiteral("Bereit."));
    }
}

}  // namespace
}  // namespace velmora::test
