// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/editignore.h"

#include <QLineEdit>

#include "settings/optionsdlgmodel.h"

namespace velmora::gui {

EditIgnoreDialog::EditIgnoreDialog(Program& program, OptionsDlgModel& model, HelpViewer& help,
                                   QWidget* parent)
    : IgnoreEditor(program, model, help, "editignore", tr("Edit file type"), parent) {
    // The selected line, ignorelist at itemindex, is copied in only when the model allows editing;
    // otherwise the field starts empty.
    if (model.canEdit())
        Edit1->setText(QString::fromLocal8Bit(model.ignorelist[size_t(model.itemindex)]));
}

void EditIgnoreDialog::store(const std::string& text) {
    // Replaces the selected line in place instead of adding one.
    model_.replaceSelected(text);
}

}  // namespace velmora::gui
