// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ignoreeditor.h"

#include <algorithm>

#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include "app/program.h"
#include "settings/optionsdlgmodel.h"

namespace velmora::gui {

IgnoreEditor::IgnoreEditor(Program& program, OptionsDlgModel& model, HelpViewer& help,
                           const char* objectName, const QString& caption, QWidget* parent)
    : QDialog(parent), program_(program), model_(model) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setFixedSize(374, 78);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(8, 12, 358, 21);
    auto* okbtn = new QPushButton(tr("&Ok"), this);
    okbtn->setObjectName("okbtn");
    okbtn->setGeometry(210, 45, 75, 25);
    okbtn->setDefault(true);
    okbtn->setAccessibleDescription(tr("Takes the entry"));
    Edit1->setAccessibleName(windowTitle());
    Edit1->setAccessibleDescription(tr("A file type, a name or a folder to ignore"));
    auto* closebtn = new QPushButton(tr("&Close"), this);
    closebtn->setObjectName("closebtn");
    closebtn->setGeometry(291, 45, 75, 25);
    closebtn->setAutoDefault(false);
    closebtn->setAccessibleDescription(tr("Closes without a change"));
    // A longer caption (a larger font, another language) widens the buttons to the left,
    // keeping their right edge where the design has it.
    const int closeWidth = std::max(75, closebtn->sizeHint().width());
    const int okWidth = std::max(75, okbtn->sizeHint().width());
    closebtn->setGeometry(366 - closeWidth, 45, closeWidth, 25);
    okbtn->setGeometry(366 - closeWidth - 6 - okWidth, 45, okWidth, 25);
    connect(okbtn, &QPushButton::clicked, this, &IgnoreEditor::okbtnClick);
    connect(closebtn, &QPushButton::clicked, this, &IgnoreEditor::reject);
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [&help] { help.openHelp(HelpTopic::Options); });
}

void IgnoreEditor::okbtnClick() {
    const std::string text = Edit1->text().toLocal8Bit().toStdString();
    const IgnoreCheck check = checkIgnoreEntry(text, program_.extensionlist);
    if (check.verdict == IgnoreCheck::Silly) {
        program_.ui().information(kSillyIgnore);
        accept();
        return;
    }
    if (check.verdict == IgnoreCheck::Hides && !program_.ui().question(check.warning)) {
        Edit1->setFocus();
        return;
    }
    store(text);
    accept();
}

}  // namespace velmora::gui
