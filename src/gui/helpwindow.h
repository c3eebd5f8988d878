// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The help document in a window of the program: its contents, links between its parts,
// Back and Forward, and a search through the text. Links out of the document go to the
// desktop's browser.

#include <QUrl>
#include <QWidget>
#include <functional>

class QLineEdit;
class QTextBrowser;
class QToolButton;

namespace velmora::gui {

class HelpWindow : public QWidget {
    Q_OBJECT
  public:
    // `external` opens an address outside the document; false when it could not.
    explicit HelpWindow(std::function<bool(const QUrl&)> external, QWidget* parent = nullptr);

    // Shows the page at its anchor (the fragment of `url`).
    void showPage(const QUrl& url);
    // Finds the next place of the search text, from the top again at the end; false when
    // the text is nowhere.
    bool findNext();

  private:
    QTextBrowser* browser = nullptr;
    QLineEdit* findedit = nullptr;
    QToolButton* backbtn = nullptr;
    QToolButton* forwardbtn = nullptr;
    std::function<bool(const QUrl&)> external_;
};

}  // namespace velmora::gui
