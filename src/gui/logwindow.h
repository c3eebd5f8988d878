// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The session log in a window of the program: read-only, opened at its end, following the
// lines written while it is open, with a search and a copy to the clipboard.

#include <QWidget>
#include <filesystem>

class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace velmora::gui {

class LogWindow : public QWidget {
    Q_OBJECT
  public:
    explicit LogWindow(std::filesystem::path file, QWidget* parent = nullptr);

    // Reads what was added to the file since; true when it could be read.
    bool follow();
    bool findNext();
    void copybtnClick();

  private:
    std::filesystem::path file_;
    qint64 read_ = 0;
    QPlainTextEdit* logtext = nullptr;
    QLineEdit* findedit = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace velmora::gui
