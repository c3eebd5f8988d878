// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search the help and the log windows share: "Find:" with its field and "Find next";
// Enter in the field and the button find the next place, Ctrl+F goes to the field.

#include <QString>
#include <QTextCursor>
#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QWidget;

namespace velmora::gui {

struct FindBar {
    QLabel* caption = nullptr;
    QLineEdit* edit = nullptr;
    QAbstractButton* button = nullptr;
};

// Makes the caption and the field in `window` and gives `button` (of the kind that suits
// the window's other buttons) its caption; `findNext` runs on Enter and on the button. The
// caller places the three.
FindBar makeFindBar(QWidget* window, QAbstractButton* button, std::function<void()> findNext);

// Finds `text` after the cursor of `editor` (a QTextEdit or a QPlainTextEdit), from the top
// again at the end; false when it is nowhere.
template <typename Editor>
bool findNextIn(Editor* editor, const QString& text) {
    if (text.isEmpty()) return false;
    if (editor->find(text)) return true;
    QTextCursor top = editor->textCursor();
    top.movePosition(QTextCursor::Start);
    editor->setTextCursor(top);
    return editor->find(text);
}

}  // namespace velmora::gui
