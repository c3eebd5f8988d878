// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The details dialog: the trojans found, in the order they were found, with their files.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace velmora::gui {

class Tdetails : public QDialog {
    Q_OBJECT
  public:
    // `text`: the lines the dialog shows, built once when it opens.
    explicit Tdetails(const QString& text, QWidget* parent = nullptr);

  private:
    QPushButton* closebtn;
    QPlainTextEdit* Memo1;
};

}  // namespace velmora::gui
