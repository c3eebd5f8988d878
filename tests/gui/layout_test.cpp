// SPDX-License-Identifier: GPL-3.0-or-later
// Every window at the font of this run holds its captions whole: no caption is wider than
// the room its control gives it, and it opens on the screen. The suite runs it at the
// default font, with QT_FONT_DPI=144, in German and at QT_SCALE_FACTOR=2 on a screen of
// 1024 by 768 (tests/CMakeLists.txt).

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "everywindow.h"
#include "gui/helpwindow.h"
#include "gui/logwindow.h"

namespace velmora::test {
namespace {

QString shownText(QString text) {
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

bool ours(QWidget* widget, QWidget* window) {
    if (widget->window() != window || !widget->isVisibleTo(window)) return false;
    for (QWidget* w = widget; w && w != window; w = w->parentWidget()) {
        if (w->objectName().startsWith(QLatin1String("qt_"))) return false;
    }
    return true;
}

// The width a control gives its caption.
int room(QWidget* widget) {
    QStyleOptionButton option;
    option.initFrom(widget);
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        option.text = box->text();
        return widget->style()
            ->subElementRect(QStyle::SE_CheckBoxContents, &option, widget)
            .width();
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        option.text = button->text();
        return widget->style()
            ->subElementRect(QStyle::SE_PushButtonContents, &option, widget)
            .width();
    }
    return widget->contentsRect().width();
}

// "window/control: caption" for each caption wider than its room.
std::vector<std::string> clippedCaptions(QWidget* window) {
    std::vector<std::string> clipped;
    const auto check = [&](QWidget* widget, const QString& caption, int available) {
        const QString text = shownText(caption);
        if (text.trimmed().isEmpty()) return;
        // A control that runs past its window's edge is cut there.
        const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (!window->rect().contains(inWindow)) {
            clipped.push_back(
                window->objectName().toStdString() + "/" + widget->objectName().toStdString() +
                " runs past the window (" + std::to_string(inWindow.right()) + "," +
                std::to_string(inWindow.bottom()) + " in " + std::to_string(window->width()) + "x" +
                std::to_string(window->height()) + ")");
        }
        const int needed = widget->fontMetrics().horizontalAdvance(text);
        if (needed > available) {
            clipped.push_back(window->objectName().toStdString() + "/" +
                              widget->objectName().toStdString() + ": \"" + text.toStdString() +
                              "\" needs " + std::to_string(needed) + ", has " +
                              std::to_string(available));
        }
    };
    for (auto* button : window->findChildren<QAbstractButton*>()) {
        if (ours(button, window)) check(button, button->text(), room(button));
    }
    for (auto* label : window->findChildren<QLabel*>()) {
        if (!ours(label, window) || label->wordWrap() || label->textFormat() == Qt::RichText ||
            Qt::mightBeRichText(label->text()))
            continue;
        check(label, label->text(), room(label));
    }
    for (auto* tabs : window->findChildren<QTabBar*>()) {
        if (tabs->window() != window || !tabs->isVisibleTo(window)) continue;
        for (int i = 0; i < tabs->count(); ++i)
            check(tabs, tabs->tabText(i), tabs->tabRect(i).width() - 8);
    }
    return clipped;
}

// "window: ..." when the window as shown is not on its screen: wholly, when its least size
// fits, else at least from its top left corner, where its title and first controls are.
std::vector<std::string> offScreen(QWidget* window) {
    const QRect frame = window->frameGeometry();
    QScreen* screen = window->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize()) +
                        (frame.size() - window->size());
    const bool fits = least.width() <= area.width() && least.height() <= area.height();
    if (fits ? area.contains(frame) : area.contains(frame.topLeft())) return {};
    const auto text = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
               std::to_string(r.width()) + "x" + std::to_string(r.height());
    };
    return {window->objectName().toStdString() + ": " + text(frame) + " on a screen of " +
            text(area)};
}

class LayoutTest : public EveryWindowTest {
  protected:
    void expectWhole(QWidget* window) {
        window->show();
        QApplication::processEvents();
        EXPECT_THAT(offScreen(window), ::testing::IsEmpty());
        if (auto* tabs = window->findChild<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                EXPECT_THAT(clippedCaptions(window), ::testing::IsEmpty());
            }
        } else {
            EXPECT_THAT(clippedCaptions(window), ::testing::IsEmpty());
        }
        window->hide();
    }
};

TEST_F(LayoutTest, NoCaptionIsWiderThanItsControl) {
    for (QWidget* window : openEveryWindow()) expectWhole(window);
    gui::HelpWindow helpWindow([](const QUrl&) { return true; });
    expectWhole(&helpWindow);
    gui::LogWindow logWindow(env.host(program->options().logoptions.filename));
    expectWhole(&logWindow);
}

// The captions measured are those of the run's language: a German run whose translation did
// not load would measure the English ones again, and pass.
TEST_F(LayoutTest, TheCaptionsAreInTheLanguageOfTheRun) {
    installDatabase({});
    gui::MainWindow& w = start();
    const bool german = qgetenv("LANGUAGE").startsWith("de");
    EXPECT_EQ(find<QCheckBox>(&w, "scannormal")->text().toStdString(),
              german ? "Lokale &Festplatten durchsuchen" : "Scan local fixe&d drives")
        << "LANGUAGE=" << qgetenv("LANGUAGE").toStdString();
}

}  // namespace
}  // namespace velmora::test
