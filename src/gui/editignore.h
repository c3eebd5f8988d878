// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Edit file type": changes the selected entry of the ignore list.

#include "gui/ignoreeditor.h"

namespace velmora::gui {

class EditIgnoreDialog : public IgnoreEditor {
    Q_OBJECT

  public:
    // The entry field starts with the selected line.
    EditIgnoreDialog(Program& program, OptionsDlgModel& model, HelpViewer& help,
                     QWidget* parent = nullptr);

  protected:
    void store(const std::string& text) override;
};

}  // namespace velmora::gui
