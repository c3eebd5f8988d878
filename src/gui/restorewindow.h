// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File > Restore...: the undo records of past cleans, newest first, and Restore, which puts
// the chosen one back after a question and says what came back.

#include <QDialog>
#include <vector>

#include "ui/restoremodel.h"

class QPushButton;
class QTreeWidget;

namespace velmora {
class Program;
}

namespace velmora::gui {

class HelpViewer;

class RestoreWindow : public QDialog {
    Q_OBJECT
  public:
    RestoreWindow(Program& program, HelpViewer& help, QWidget* parent = nullptr);

    void restorebtnClick();

  private:
    void showRecords();

    Program& program_;
    std::vector<RestoreRow> rows_;
    QTreeWidget* records = nullptr;
    QPushButton* restorebtn = nullptr;
};

void runRestoreWindow(Program& program, HelpViewer& help, QWidget* parent);

}  // namespace velmora::gui
