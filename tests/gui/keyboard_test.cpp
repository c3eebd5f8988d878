// SPDX-License-Identifier: GPL-3.0-or-later
// Every window worked without a mouse: each caption has a mnemonic no other control shown
// with it shares, and every control tells a screen reader its name and what it does.

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>

#include "everywindow.h"

namespace velmora::test {
namespace {

// The letter after a lone '&', lower case; empty without one.
QString mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

// The captions shown at once in `window`: its buttons, captioned labels, group boxes, tabs
// and menu titles, each with where it was found.
std::vector<std::pair<QString, QString>> shownCaptions(QWidget* window) {
    std::vector<std::pair<QString, QString>> captions;
    // A window's own controls: a dialog that is its child shows apart from it.
    const auto shown = [window](QWidget* w) {
        return w->window() == window && w->isVisibleTo(window);
    };
    for (auto* button : window->findChildren<QAbstractButton*>()) {
        if (shown(button) && !button->text().isEmpty() &&
            !button->objectName().startsWith(QLatin1String("qt_")))
            captions.emplace_back(button->objectName(), button->text());
    }
    for (auto* label : window->findChildren<QLabel*>()) {
        if (shown(label) && label->buddy())
            captions.emplace_back(label->objectName(), label->text());
    }
    for (auto* group : window->findChildren<QGroupBox*>()) {
        if (shown(group) && !group->title().isEmpty())
            captions.emplace_back(group->objectName(), group->title());
    }
    for (auto* tabs : window->findChildren<QTabBar*>()) {
        if (!shown(tabs)) continue;
        for (int i = 0; i < tabs->count(); ++i) captions.emplace_back("tab", tabs->tabText(i));
    }
    for (auto* bar : window->findChildren<QMenuBar*>()) {
        for (QAction* action : bar->actions()) captions.emplace_back("menu", action->text());
    }
    return captions;
}

void expectUniqueMnemonics(const QString& where,
                           const std::vector<std::pair<QString, QString>>& captions) {
    std::map<QString, QString> taken;
    for (const auto& [name, text] : captions) {
        const QString letter = mnemonic(text);
        EXPECT_FALSE(letter.isEmpty()) << where.toStdString() << ": " << text.toStdString();
        if (letter.isEmpty()) continue;
        const auto [it, fresh] = taken.emplace(letter, text);
        EXPECT_TRUE(fresh) << where.toStdString() << ": '" << text.toStdString() << "' and '"
                           << it->second.toStdString() << "' share " << letter.toStdString();
    }
}

void expectMnemonicsOfMenus(QWidget* window) {
    for (auto* menu : window->findChildren<QMenu*>()) {
        std::vector<std::pair<QString, QString>> items;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) items.emplace_back(action->objectName(), action->text());
        }
        expectUniqueMnemonics(window->objectName() + "/" + menu->objectName(), items);
    }
}

// A control: something that takes the focus, a gauge or a lamp, with a name of ours.
bool isControl(QWidget* widget) {
    const QString name = widget->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) return false;
    // Parts of Qt's own compound widgets (the tab bar's scroll arrows) speak for themselves.
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (up->objectName().startsWith(QLatin1String("qt_"))) return false;
    }
    return widget->focusPolicy() != Qt::NoFocus || qobject_cast<QProgressBar*>(widget) ||
           widget->inherits("velmora::gui::TLED") ||
           widget->inherits("velmora::gui::ScanAnimation");
}

void expectAccessible(QWidget* window) {
    for (auto* widget : window->findChildren<QWidget*>()) {
        if (!isControl(widget)) continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(face, nullptr) << widget->objectName().toStdString();
        const std::string where =
            window->objectName().toStdString() + "/" + widget->objectName().toStdString();
        EXPECT_FALSE(face->text(QAccessible::Name).trimmed().isEmpty()) << where;
        EXPECT_FALSE(face->text(QAccessible::Description).trimmed().isEmpty()) << where;
    }
}

class KeyboardTest : public EveryWindowTest {};

TEST_F(KeyboardTest, EveryCaptionHasAMnemonicOfItsOwn) {
    for (QWidget* window : openEveryWindow()) {
        window->show();
        if (auto* tabs = window->findChild<QTabWidget*>()) {
            // One page shows at a time: each with the tabs and the buttons below them.
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                expectUniqueMnemonics(window->objectName() + "/" + tabs->tabText(i),
                                      shownCaptions(window));
            }
        } else {
            expectUniqueMnemonics(window->objectName(), shownCaptions(window));
        }
        expectMnemonicsOfMenus(window);
    }
}

TEST_F(KeyboardTest, EveryControlHasANameAndADescription) {
    for (QWidget* window : openEveryWindow()) expectAccessible(window);
}

}  // namespace
}  // namespace velmora::test
