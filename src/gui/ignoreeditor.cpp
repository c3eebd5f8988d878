// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ignoreeditor.h"

#include <QBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include "app/program.h"
#include "settings/optionsdlgmodel.h"

namespace velmora::gui {

// The shared base of the ignore-list editors. It builds the field and the buttons; a subclass adds
// its controls to `entryRow_` and implements store(). This base keeps `model_` for the subclasses
// and does not use it.
IgnoreEditor::IgnoreEditor(Program& program, OptionsDlgModel& model, HelpViewer& help,
                           const char* objectName, const QString& caption, QWidget* parent)
    : QDialog(parent), program_(program), model_(model) {
    setObjectName(objectName);
    setWindowTitle(caption);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    // The design's sizes are the least; a larger font or a longer caption grows them.
    Edit1->setMinimumSize(358, 21);
    auto* okbtn = new QPushButton(tr("&Ok"), this);
    okbtn->setObjectName("okbtn");
    okbtn->setMinimumSize(75, 25);
    // As the default button, OK is what Enter in the field presses, so Enter runs okbtnClick.
    okbtn->setDefault(true);
    okbtn->setAccessibleDescription(tr("Takes the entry"));
    Edit1->setAccessibleName(windowTitle());
    Edit1->setAccessibleDescription(tr("A file type, a name or a folder to ignore"));
    auto* closebtn = new QPushButton(tr("&Close"), this);
    closebtn->setObjectName("closebtn");
    closebtn->setMinimumSize(75, 25);
    // Without auto-default, Close does not become the default when it has the focus, so Enter
    // never closes the dialog without a check.
    closebtn->setAutoDefault(false);
    closebtn->setAccessibleDescription(tr("Closes without a change"));
    entryRow_ = new QHBoxLayout;
    entryRow_->setSpacing(5);
    entryRow_->addWidget(Edit1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch();
    buttons->addWidget(okbtn);
    buttons->addWidget(closebtn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 12, 8, 8);
    layout->setSpacing(12);
    layout->addLayout(entryRow_);
    layout->addLayout(buttons);
    // As large as the controls need: the design's 374 by 78 at its font.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(okbtn, &QPushButton::clicked, this, &IgnoreEditor::okbtnClick);
    connect(closebtn, &QPushButton::clicked, this, &IgnoreEditor::reject);
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // The lambda holds `help` by reference, so the viewer must outlive the dialog. F1 always opens
    // the Options topic.
    connect(f1, &QShortcut::activated, this, [&help] { help.openHelp(HelpTopic::Options); });
}

void IgnoreEditor::okbtnClick() {
    // The entry is converted to local 8-bit, the form that checkIgnoreEntry and store() take.
    const std::string text = Edit1->text().toLocal8Bit().toStdString();
    const IgnoreCheck check = checkIgnoreEntry(text, program_.extensionList());
    // A silly entry is announced, and the dialog then closes as accepted without calling store().
    if (check.verdict == IgnoreCheck::Silly) {
        program_.ui().information(kSillyIgnore);
        accept();
        return;
    }
    // If the user declines the warning, the dialog stays open with the focus in the field so the
    // entry can be amended. store() runs only on Yes or when there is no warning.
    if (check.verdict == IgnoreCheck::Hides && !program_.ui().question(check.warning)) {
        Edit1->setFocus();
        return;
    }
    store(text);
    accept();
}

}  // namespace velmora::gui
