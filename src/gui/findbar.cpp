// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/findbar.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>

namespace velmora::gui {

namespace {

// Gives tr() the FindBar context, so the captions are translated as one set in every window that
// uses this bar.
struct FindBarText {
    Q_DECLARE_TR_FUNCTIONS(velmora::gui::FindBar)
};

}  // namespace

FindBar makeFindBar(QWidget* window, QAbstractButton* button, std::function<void()> findNext) {
    FindBar bar;
    bar.caption = new QLabel(FindBarText::tr("&Find:"), window);
    bar.caption->setObjectName(QStringLiteral("findcaption"));
    bar.edit = new QLineEdit(window);
    bar.edit->setObjectName(QStringLiteral("findedit"));
    bar.edit->setAccessibleDescription(FindBarText::tr("Text to find; Enter finds the next place"));
    // As buddy, the field takes the focus when the caption's "&F" mnemonic is pressed.
    bar.caption->setBuddy(bar.edit);
    // Tab goes from the field to its button, wherever the window made the button.
    QWidget::setTabOrder(bar.edit, button);
    bar.button = button;
    button->setObjectName(QStringLiteral("findbtn"));
    button->setText(FindBarText::tr("Find &next"));
    button->setAccessibleDescription(FindBarText::tr("Finds the next place of the text"));
    // Both connections use `window` as their context, so they end when the window is destroyed.
    // Enter and the button run the same `findNext`.
    QObject::connect(bar.edit, &QLineEdit::returnPressed, window, findNext);
    QObject::connect(button, &QAbstractButton::clicked, window, findNext);
    // QKeySequence::Find is the platform's find key (Ctrl+F on most desktops). The shortcut
    // belongs to `window`, so it works only while that window is active.
    auto* find = new QShortcut(QKeySequence::Find, window);
    QLineEdit* edit = bar.edit;
    // The lambda holds the field's pointer rather than `bar`, which is returned by value. With
    // `edit` as context, the connection ends when the field is destroyed.
    QObject::connect(find, &QShortcut::activated, edit, [edit] {
        edit->setFocus();
        edit->selectAll();
    });
    return bar;
}

}  // namespace velmora::gui
