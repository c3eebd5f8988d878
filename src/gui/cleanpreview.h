// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a clean will change, shown before it is done: per trojan, each file, value and line
// it removes or changes. Clean goes on, Cancel changes nothing.

#include <QDialog>

#include "ui/scandlgcommands.h"

class QPlainTextEdit;

namespace velmora::gui {

class CleanPreview : public QDialog {
    Q_OBJECT
  public:
    CleanPreview(const std::vector<ScanDlgCommands::PlannedClean>& plans,
                 QWidget* parent = nullptr);

    // The plan as the window lists it.
    static QString planText(const std::vector<ScanDlgCommands::PlannedClean>& plans);

  private:
    QPlainTextEdit* changes = nullptr;
};

// Shows the plan modally; true when the person chose Clean.
bool confirmClean(const std::vector<ScanDlgCommands::PlannedClean>& plans, QWidget* parent);

}  // namespace velmora::gui
