// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of each window at its design size, for a person to look at: written only when
// VELMORA_SHOTS_DIR names a folder (run under a real display, e.g. xvfb-run).

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "everywindow.h"
#include "gui/aboutwindow.h"
#include "gui/detailsdialog.h"
#include "gui/helpwindow.h"
#include "gui/logwindow.h"
#include "gui/scandialog.h"
#include "gui/shutdownwindow.h"
#include "gui/splashwindow.h"
#include "gui/statuslight.h"
#include "guifixture.h"

namespace velmora::test {
namespace {

class ScreenshotTest : public GuiTest {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("VELMORA_SHOTS_DIR"))
            GTEST_SKIP() << "no VELMORA_SHOTS_DIR";
        folder = qEnvironmentVariable("VELMORA_SHOTS_DIR");
    }
    // Shows the widget, lets it settle for about 200 ms (five rounds of event processing, each
    // followed by a 40 ms wait) so the layout and paint events queued by show() have run, then
    // saves its grab as <folder>/<name>.png.
    void shot(QWidget* window, const char* name) {
        window->show();
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest_wait();
        }
        // grab() renders the widget itself rather than the screen, so overlapping windows do not
        // appear in the picture; a failed save, such as a missing folder, fails the check under
        // the picture's name but lets the run go on.
        EXPECT_TRUE(window->grab().save(folder + "/" + name + ".png")) << name;
    }
    // Blocks for about 40 ms in a nested event loop that a single-shot timer ends, so events keep
    // being delivered during the wait.
    static void QTest_wait() {
        QEventLoop loop;
        QTimer::singleShot(40, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QString folder;
};

TEST_F(ScreenshotTest, EveryWindow) {
    // Each entry's fingerprint is taken from the same content later written to a file on D:, so
    // the scan finds both trojans.
    installDatabase({{"Backdoor.Alpha", {fingerprintOf("alpha")}, {"1,x"}},
                     {"Worm.Beta", {fingerprintOf("beta")}, {"1,x"}}});
    const auto d = env.mapDrive('d');
    writeHostFile(d / "alpha.exe", "alpha");
    writeHostFile(d / "beta.exe", "beta");
    gui::MainWindow& w = start();
    w.move(40, 40);
    // Ticking this box ticks every drive, which gives the scan button something to scan.
    find<QCheckBox>(&w, "scannormal")->click();
    shot(&w, "mainwindow");

    find<QToolButton>(&w, "Collectfiledata1Btn")->click();
    auto* dialog = find<gui::ScanDialog>(&w, "scandlg");
    // A chosen line makes the picture show a selected trojan rather than an empty choice.
    find<QListWidget>(dialog, "trojansfoundlist")->setCurrentRow(0);
    shot(dialog, "scandialog");
    // Pictured again while the scan dialog is still open, which is the state in which its toolbar
    // is disabled.
    shot(&w, "mainwindow-busy");

    // Built directly from the details text rather than through the details button, whose dialog
    // would run modal and block here.
    gui::Tdetails details(QString::fromStdString(program->scanCommands().detailsText()));
    shot(&details, "details");

    gui::SplashWindow* splash = new gui::SplashWindow();
    splash->setStatus("Loading database...");
    splash->setProgressMax(10);
    // Six steps of ten leave the bar part-filled for the picture.
    for (int i = 0; i < 6; ++i) splash->step();
    shot(splash, "splash");
    splash->close();

    gui::ShutdownWindow* shutdown = new gui::ShutdownWindow();
    shutdown->setProgressMax(100);
    shutdown->step(40);
    shot(shutdown, "shutdown");
    shutdown->close();

    gui::Tabout about;
    shot(&about, "about");

    // The lamp picture, every cell, eight times as large.
    QWidget lamps;
    // Two columns (unlit, lit) of the 12-pixel-wide lamp scaled by 8 give 192, and six rows of its
    // 13-pixel height give 624; a 4-pixel margin on each side makes the sheet 200 by 632.
    lamps.setFixedSize(2 * 12 * 8 + 8, 6 * 13 * 8 + 8);
    QImage sheet(lamps.size(), QImage::Format_ARGB32);
    // Filled with the window colour so the lamp's transparent pixels show on the same background
    // they would have in a window.
    sheet.fill(lamps.palette().color(QPalette::Window));
    QPainter painter(&sheet);
    for (int row = 0; row < 6; ++row) {
        for (int lit = 0; lit < 2; ++lit) {
            // A fresh lamp for every cell, parented to the sheet's widget so that its look() fills
            // transparent pixels with that widget's background.
            gui::TLED lamp(&lamps);
            // Rows 0 to 4 use colour values 0 to 4; row 5 repeats colour 0 but disabled, which
            // draws the outline whatever the colour says.
            lamp.setColor(static_cast<gui::TLED::TLEDColor>(row < 5 ? row : 0));
            lamp.setLit(lit == 1);
            lamp.setEnabled(row < 5);
            // Each cell is drawn at 96 by 104, eight times the lamp's size; for example the lit
            // lamp in row 2 lands at x 4 + 96 = 100 and y 4 + 208 = 212.
            painter.drawImage(QRect(4 + lit * 96, 4 + row * 104, 96, 104), lamp.look());
        }
    }
    painter.end();
    EXPECT_TRUE(sheet.save(folder + "/statuslights.png"));

    find<QPushButton>(dialog, "CancelBtn")->click();
}

// Every window as it opens at the font of this run (QT_FONT_DPI=144 for a large one), each
// page of the options, and the help and log windows: pictures named after their windows.
class EveryWindowShots : public EveryWindowTest {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("VELMORA_SHOTS_DIR"))
            GTEST_SKIP() << "no VELMORA_SHOTS_DIR";
        folder = qEnvironmentVariable("VELMORA_SHOTS_DIR");
    }
    // Same settling and saving as in ScreenshotTest, but the name is a QString so it can be built
    // from an object name and a tab index.
    void shot(QWidget* window, const QString& name) {
        window->show();
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QEventLoop loop;
            QTimer::singleShot(40, &loop, &QEventLoop::quit);
            loop.exec();
        }
        EXPECT_TRUE(window->grab().save(folder + "/" + name + ".png")) << name.toStdString();
    }
    QString folder;
};

TEST_F(EveryWindowShots, AsTheyOpen) {
    // The File menu offers these again.
    hooks.recent = [] {
        return std::vector<RecentEnvironment>{{"/home/ada/.wine", {}, {}},
                                              {"/home/ada/.wine", "/mnt/windows", "alice"}};
    };
    const std::vector<QWidget*> windows = openEveryWindow();
    // The first of the opened windows is the one expected to own the menu named File1.
    auto* file = windows.front()->findChild<QMenu*>(QStringLiteral("File1"));
    // Pops the menu up 20 pixels below the window's top-left corner, in global coordinates, and
    // hides it again after its picture so it covers none of the later ones.
    file->popup(windows.front()->mapToGlobal(QPoint(0, 20)));
    shot(file, QStringLiteral("filemenu"));
    file->hide();
    for (QWidget* window : windows) {
        // A window with a tab widget is pictured once per page, as its object name, a dash and the
        // page index; a window with three pages gives -0, -1 and -2.
        if (auto* tabs = window->findChild<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                shot(window, window->objectName() + "-" + QString::number(i));
            }
        } else {
            shot(window, window->objectName());
        }
        window->hide();
    }
    // The link handler returns true for every URL it is given.
    gui::HelpWindow helpWindow([](const QUrl&) { return true; });
    QUrl page = QUrl::fromLocalFile(QStringLiteral(VELMORA_SOURCE_DIR "/data/help/velmora.html"));
    // The fragment makes the page open at its scan-dialog section.
    page.setFragment(QStringLiteral("scan-dialog"));
    helpWindow.showPage(page);
    shot(&helpWindow, QStringLiteral("helpwindow"));
    // The log window reads the host path that the configured log file name maps to.
    gui::LogWindow logWindow(env.host(program->options().logoptions.filename));
    shot(&logWindow, QStringLiteral("logwindow"));
}

}  // namespace
}  // namespace velmora::test
