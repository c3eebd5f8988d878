// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/addignore.h"

#include <QBoxLayout>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include "app/program.h"
#include "settings/optionsdlgmodel.h"

namespace velmora::gui {

// The shared editor builds the entry field and its row. This adds a file-chooser button at the end
// of that row, so an entry can be taken from an existing file instead of typed.
AddIgnoreDialog::AddIgnoreDialog(Program& program, OptionsDlgModel& model, HelpViewer& help,
                                 QWidget* parent)
    : IgnoreEditor(program, model, help, "addignore", tr("Add file type"), parent) {
    Edit1->setMinimumWidth(330);
    auto* SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setMinimumSize(23, 23);
    entryRow_->addWidget(SpeedButton1);
    // Uses the theme's open icon where the desktop has one, and otherwise the style's folder icon.
    SpeedButton1->setIcon(
        QIcon::fromTheme("document-open", style()->standardIcon(QStyle::SP_DirOpenIcon)));
    SpeedButton1->setToolTip(tr("Choose a file"));
    // The tooltip doubles as the name a screen reader says.
    SpeedButton1->setAccessibleName(SpeedButton1->toolTip());
    SpeedButton1->setAccessibleDescription(tr("Takes the type or name of a chosen file"));
    connect(SpeedButton1, &QToolButton::clicked, this, &AddIgnoreDialog::SpeedButton1Click);
}

void AddIgnoreDialog::SpeedButton1Click() {
    // Uses Qt's own dialog, not the desktop's, and allows only one existing file to be chosen.
    QFileDialog addignoredlg(this, tr("Select File"));
    addignoredlg.setObjectName("addignoredlg");
    addignoredlg.setOption(QFileDialog::DontUseNativeDialog);
    addignoredlg.setFileMode(QFileDialog::ExistingFile);
    // Cancel or an empty selection leaves the entry field as it was.
    if (addignoredlg.exec() != QDialog::Accepted || addignoredlg.selectedFiles().isEmpty()) return;
    // encodeName turns the chosen name into the local 8-bit file-name encoding, so the host path
    // has the bytes the file system uses.
    const std::filesystem::path host(
        QFile::encodeName(addignoredlg.selectedFiles().first()).toStdString());
    std::string message;
    // When no Windows path comes back, `message` holds the reason. It is shown, and the field
    // keeps its text.
    if (const auto path = chosenWindowsPath(program_.prefix(), host, &message))
        Edit1->setText(QString::fromLocal8Bit(*path));
    else
        program_.ui().information(message);
}

// Adds a new line to the ignore list; the editing dialog replaces the selected line instead.
void AddIgnoreDialog::store(const std::string& text) {
    model_.addIgnore(text);
}

// Runs on each showing, before the base class handles it. rect().center() is the dialog's own
// centre, so the screen centre minus it gives the top-left corner. With no screen, the placement
// is left alone.
void AddIgnoreDialog::showEvent(QShowEvent* event) {
    // Centred on the screen, not on the options dialog.
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    IgnoreEditor::showEvent(event);
}

}  // namespace velmora::gui
