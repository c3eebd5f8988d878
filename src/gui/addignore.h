// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Add file type": a new entry for the ignore list, typed or taken from a chosen file.

#include "gui/ignoreeditor.h"

namespace velmora::gui {

class AddIgnoreDialog : public IgnoreEditor {
    Q_OBJECT

  public:
    AddIgnoreDialog(Program& program, OptionsDlgModel& model, HelpViewer& help,
                    QWidget* parent = nullptr);

    // The file chooser: the chosen file's Windows path goes into the entry field.
    void SpeedButton1Click();

  protected:
    void store(const std::string& text) override;
    void showEvent(QShowEvent* event) override;
};

}  // namespace velmora::gui
