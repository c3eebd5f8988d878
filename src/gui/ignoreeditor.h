// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the two ignore-list editors share: the entry field, "&Ok" and "&Close", and the
// check of the entry on OK.

#include <QDialog>
#include <string>

#include "gui/help.h"

class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace velmora {
class Program;
struct OptionsDlgModel;
}  // namespace velmora

namespace velmora::gui {

class IgnoreEditor : public QDialog {
    Q_OBJECT

  public:
    QLineEdit* entry() const { return Edit1; }
    // "*" and "*.*" are refused with a message; an entry that hides scanned types, folders
    // or drives is stored only when the user agrees, and otherwise stays to be amended.
    void okbtnClick();

  protected:
    IgnoreEditor(Program& program, OptionsDlgModel& model, HelpViewer& help, const char* objectName,
                 const QString& caption, QWidget* parent);
    virtual void store(const std::string& text) = 0;

    Program& program_;
    OptionsDlgModel& model_;
    QLineEdit* Edit1 = nullptr;
    QHBoxLayout* entryRow_ = nullptr;  // the entry field and what goes beside it
};

}  // namespace velmora::gui
