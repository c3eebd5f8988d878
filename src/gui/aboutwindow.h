// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The about window: a borderless picture with an "&Ok" button, centred on the screen.

#include <QDialog>

class QLabel;
class QPushButton;

namespace velmora::gui {

class Tabout : public QDialog {
    Q_OBJECT
  public:
    explicit Tabout(QWidget* parent = nullptr);

  private:
    QLabel* Image1;
    QPushButton* okbtn;
};

}  // namespace velmora::gui
